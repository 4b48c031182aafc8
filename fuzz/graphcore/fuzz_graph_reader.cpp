// Feeds arbitrary bytes to the graph reader and renders every record with
// the stroke font and the symbol shapes, as the utilities would.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "graphcore/byte_reader.h"
#include "graphcore/graph_reader.h"
#include "graphcore/stroke_font.h"
#include "graphcore/symbols.h"

namespace {

using namespace graphcore;

// Both drawing interfaces end here: nothing is stored, so there is no canvas edge for a coordinate
// to pass, and the coordinates are only folded into a running total.
struct Sink : StrokeSink, DotCanvas {
  long long touched = 0;
  void line(int r1, int c1, int r2, int c2) override { touched += r1 ^ c1 ^ r2 ^ c2; }
  void pen_dot(int r, int c) override { touched += r ^ c; }
  // Never asks for a stop, so this sink does not cut a drawing short.
  bool stop_requested() override { return false; }
};

struct Renderer : GraphRenderer {
  Sink sink;
  TextMetrics metrics;
  CharacterSize size;
  std::uint8_t sizes[7] = {1, 2, 3, 4, 5, 6, 7};

  void set_frame(int rows, int columns) override {
    metrics.frame_rows = rows;
    metrics.frame_columns = columns;
    size = default_character_size(rows, columns);
  }
  // The window's own numbers are ignored; the character size goes back to the frame's default,
  // dropping any earlier text_size change.
  void window(int, int, int, int, int, int) override { size = default_character_size(metrics.frame_rows, metrics.frame_columns); }
  void symbol(int r, int c, int number) override {
    // Symbol numbers from 7 up share the last size, so the index stays below the table's end.
    draw_symbol(sink, r, c, number, sizes[number < 7 ? number : 6], 1.5);
  }
  void sized_symbol(int r, int c, int s, int number) override {
    // Sizes are limited as a renderer's page would limit them.
    draw_symbol(sink, r, c, number, s % 512, 0.75, 4);
  }
  void line(int, int, int, int, int) override {}
  void text(int r, int c, int direction, int alignment, std::string_view text) override {
    // Copied just before drawing, so text takes the size left by the latest set_frame, window or
    // text_size call.
    metrics.height = size.height;
    metrics.width = size.width;
    draw_text(sink, r, c, direction, alignment, text, metrics);
  }
  void text_size(int h, int w) override { size = apply_text_size(size, h, w, 120); }
  void shaded_box(int, int, int, int, int) override {}
  void pie_slice(int, int, int, int, int, int) override {}
  void pen(int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  GraphReadOptions options;
  options.header_choice = data[0] & 3;
  options.nozero = (data[0] & 4) != 0;
  // Bit 7 counts twice, here and in the ending style below: 0x90 gives a limit of 1 + 9 = 10 and a
  // plain ending.
  options.text_limit = (data[0] & 8) != 0 ? kTextLimit : 1 + (data[0] >> 4);
  ByteReader reader;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (attach_text(reader, bytes, "input", (data[0] & 0x80) != 0 ? EndStyle::plain : EndStyle::marked) != 0) {
    return 0;
  }
  Renderer renderer;
  int rc = read_graph(reader, renderer, options);
  // A code outside this range traps, which the fuzzer reports as a crash.
  if (rc < kGraphPrematureEnd || rc > kGraphOk) __builtin_trap();
  (void)input_position(reader);
  return 0;
}
