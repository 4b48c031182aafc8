// A renderer that writes every record it gets as one line of text.
#pragma once

#include <cstdio>
#include <string>

#include "graphcore/graph_reader.h"

// Each override passes its arguments in call order to add, which appends the formatted line to
// log. Nothing clears log, so one object keeps the lines of successive calls in sequence.
class RecordingRenderer : public graphcore::GraphRenderer {
 public:
  std::string log;

  void set_frame(int rows, int columns) override { add("frame %d %d", rows, columns); }
  void window(int r1, int c1, int r2, int c2, int dots_only, int border) override {
    add("window %d %d %d %d %d %d", r1, c1, r2, c2, dots_only, border);
  }
  void symbol(int r, int c, int number) override { add("symbol %d %d %d", r, c, number); }
  void sized_symbol(int r, int c, int size, int number) override {
    add("sized %d %d %d %d", r, c, size, number);
  }
  void line(int r1, int c1, int r2, int c2, int style) override {
    add("line %d %d %d %d %d", r1, c1, r2, c2, style);
  }
  void text(int r, int c, int direction, int alignment, std::string_view text) override {
    // A string_view need not end in a zero byte, so the length goes along as the precision, which
    // printf takes as an int.
    add("text %d %d %d %d [%.*s]", r, c, direction, alignment, static_cast<int>(text.size()), text.data());
  }
  void text_size(int height, int width) override { add("size %d %d", height, width); }
  void shaded_box(int r1, int c1, int r2, int c2, int shade) override {
    add("box %d %d %d %d %d", r1, c1, r2, c2, shade);
  }
  void pie_slice(int r, int c, int radius, int start, int end, int shade) override {
    add("pie %d %d %d %d %d %d", r, c, radius, start, end, shade);
  }
  void pen(int pen) override { add("pen %d", pen); }

 private:
  template <typename... A>
  void add(const char* format, A... args) {
    char buffer[400];
    // snprintf cuts a record longer than 399 characters to fit the buffer. The newline is added
    // separately, so even a cut record ends its line.
    std::snprintf(buffer, sizeof buffer, format, args...);
    log += buffer;
    log += '\n';
  }
};
