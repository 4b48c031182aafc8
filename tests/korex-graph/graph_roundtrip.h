// The round trip of a graph file: what the drawing layer handed the file,
// logged as the graph core's reader reports records, against what the
// reader reads back from the bytes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "graphcore/byte_reader.h"
#include "graphcore/graph_reader.h"
#include "korex/graph/picture.h"
#include "tests/graphcore/recording_renderer.h"

namespace korex_test {

class RecordingSink : public korex::DrawingSink {
 public:
  std::string log;
  void begin(int rows, int columns) override { add("frame %d %d", rows, columns); }
  void end() override {}
  void pen(int pen) override { add("pen %d", pen); }
  void line(int r1, int c1, int r2, int c2, int step) override { add("line %d %d %d %d %d", r1, c1, r2, c2, step); }
  void symbol(int r, int c, int shape) override { add("symbol %d %d %d", r, c, shape); }
  void sized_symbol(int r, int c, int size, int shape) override { add("sized %d %d %d %d", r, c, size, shape); }
  void text(std::string_view s, int r, int c, int direction, int alignment) override {
    if (s.size() > 254) s = s.substr(0, 254);
    s = s.substr(0, s.find('\0'));
    add("text %d %d %d %d [%.*s]", r, c, direction, alignment, int(s.size()), s.data());
  }
  void text_size(int height, int width) override { add("size %d %d", height, width); }
  void window(int r1, int c1, int r2, int c2, int dots_only, int border) override {
    add("window %d %d %d %d %d %d", r1, c1, r2, c2, dots_only, border);
  }
  void shaded_box(int r1, int c1, int r2, int c2, int shade) override {
    add("box %d %d %d %d %d", r1 < r2 ? r1 : r2, c1 < c2 ? c1 : c2, r1 < r2 ? r2 : r1, c1 < c2 ? c2 : c1, shade);
  }
  void pie_slice(int r, int c, int radius, int a1, int a2, int shade) override {
    add("pie %d %d %d %d %d %d", r, c, radius, a1, a2, shade);
  }

 private:
  template <typename... A>
  void add(const char* format, A... args) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, format, args...);
    log += buffer;
    log += '\n';
  }
};

// Reads the bytes with the graph core's reader: the result code, the
// records logged, and whether the end record was the last byte.
struct ReadBack {
  int result = 0;
  std::string log;
  bool ended_at_last_byte = false;
};

inline ReadBack read_back(const std::string& bytes) {
  ReadBack r;
  graphcore::ByteReader reader;
  graphcore::attach_text(reader, bytes, "input", graphcore::EndStyle::plain);
  RecordingRenderer renderer;
  graphcore::GraphReadOptions options;
  options.text_limit = 256;
  r.result = graphcore::read_graph(reader, renderer, options);
  r.log = renderer.log;
  r.ended_at_last_byte = graphcore::get_byte(reader) == graphcore::kEndOfData;
  return r;
}

}  // namespace korex_test
