// The round trip of a graph file: what the drawing layer handed the file,
// logged as the graph core's reader reports records, against what the
// reader reads back from the bytes.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "graphcore/byte_reader.h"
#include "graphcore/graph_reader.h"
#include "korex/graph/picture.h"
#include "tests/graphcore/recording_renderer.h"

namespace korex_test {

// Logs what the file is handed in the words of the reader's recording
// renderer (corners of boxes ordered, as the reader orders them).
class RecordingSink : public korex::DrawingSink {
 public:
  RecordingRenderer as_read;
  std::string& log = as_read.log;
  void begin(int rows, int columns) override { as_read.set_frame(rows, columns); }
  void end() override {}
  void pen(int pen) override { as_read.pen(pen); }
  void line(int r1, int c1, int r2, int c2, int step) override { as_read.line(r1, c1, r2, c2, step); }
  void symbol(int r, int c, int shape) override { as_read.symbol(r, c, shape); }
  void sized_symbol(int r, int c, int size, int shape) override { as_read.sized_symbol(r, c, size, shape); }
  void text(std::string_view s, int r, int c, int direction, int alignment) override {
    if (s.size() > 254) s = s.substr(0, 254);
    as_read.text(r, c, direction, alignment, s.substr(0, s.find('\0')));
  }
  void text_size(int height, int width) override { as_read.text_size(height, width); }
  void window(int r1, int c1, int r2, int c2, int dots_only, int border) override {
    as_read.window(r1, c1, r2, c2, dots_only, border);
  }
  void shaded_box(int r1, int c1, int r2, int c2, int shade) override {
    as_read.shaded_box(std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2), shade);
  }
  void pie_slice(int r, int c, int radius, int a1, int a2, int shade) override {
    as_read.pie_slice(r, c, radius, a1, a2, shade);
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
