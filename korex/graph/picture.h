// The drawing layer: the primitives every graph style draws with, in the
// virtual frame (rows down, columns right). Each primitive goes to two
// sinks behind one interface: the graph file (when saving) and the
// emulated adapter's frame buffer (when the screen is drawn). The record
// codes come from graphcore; the conditions for writing them are here.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "graphcore/graph_writer.h"
#include "korex/graph/frame_buffer.h"

namespace korex {

// What a primitive is drawn on. The picture decides when a primitive is
// drawn; a sink only draws it.
class DrawingSink {
 public:
  virtual ~DrawingSink() = default;
  virtual void begin(int rows, int columns) = 0;
  virtual void end() = 0;
  virtual void pen(int pen) = 0;
  virtual void line(int r1, int c1, int r2, int c2, int step) = 0;
  virtual void symbol(int r, int c, int shape) = 0;
  virtual void sized_symbol(int r, int c, int size, int shape) = 0;
  virtual void text(std::string_view s, int r, int c, int direction, int alignment) = 0;
  virtual void text_size(int height, int width) = 0;
  virtual void window(int r1, int c1, int r2, int c2, int dots_only, int border) = 0;
  virtual void shaded_box(int r1, int c1, int r2, int c2, int shade) = 0;
  virtual void pie_slice(int r, int c, int radius, int angle1, int angle2, int shade) = 0;
};

// The graph-file sink: records in memory, in the order drawn. With a drain
// set, each megabyte gathered is passed on and forgotten, so that a graph
// of millions of points is not kept whole; a drain that fails is not called
// again and leaves drain_failed set.
class GraphFileSink : public DrawingSink {
 public:
  graphcore::GraphWriter writer{0, 0};
  std::function<bool(const std::vector<std::uint8_t>&)> drain;
  bool drain_failed = false;

  void begin(int rows, int columns) override;
  void end() override { writer.end(); }
  void pen(int pen) override { writer.pen(pen); }
  void line(int r1, int c1, int r2, int c2, int step) override {
    writer.line(r1, c1, r2, c2, step);
    spill();
  }
  void symbol(int r, int c, int shape) override {
    writer.symbol(r, c, shape);
    spill();
  }
  void sized_symbol(int r, int c, int size, int shape) override {
    writer.sized_symbol(r, c, size, shape);
    spill();
  }
  void text(std::string_view s, int r, int c, int direction, int alignment) override {
    writer.text(r, c, direction, alignment, s);
    spill();
  }
  void text_size(int height, int width) override { writer.text_size(height, width); }
  void window(int r1, int c1, int r2, int c2, int dots_only, int border) override {
    writer.window(r1, c1, r2, c2, dots_only, border);
  }
  void shaded_box(int r1, int c1, int r2, int c2, int shade) override {
    writer.shaded_box(r1, c1, r2, c2, shade);
    spill();
  }
  void pie_slice(int r, int c, int radius, int a1, int a2, int shade) override {
    writer.pie_slice(r, c, radius, a1, a2, shade);
    spill();
  }

 private:
  static constexpr size_t kSpillBytes = size_t(1) << 20;
  void spill() {
    if (writer.bytes().size() < kSpillBytes || !drain) return;
    if (!drain_failed && !drain(writer.bytes())) drain_failed = true;
    writer.clear_bytes();
  }
};

// The screen sink: draws into the adapter's frame buffer through the
// screen transform of the current window.
class ScreenSink : public DrawingSink {
 public:
  explicit ScreenSink(FrameBuffer& fb, const int* pen_colours) : fb_(fb), pen_colours_(pen_colours) {}
  void begin(int rows, int columns) override;
  void end() override {}
  void pen(int pen) override;
  void line(int r1, int c1, int r2, int c2, int step) override;
  void symbol(int r, int c, int shape) override;
  void sized_symbol(int r, int c, int size, int shape) override;
  void text(std::string_view s, int r, int c, int direction, int alignment) override;
  void text_size(int height, int width) override { char_h_ = height, char_w_ = width; }
  void window(int r1, int c1, int r2, int c2, int dots_only, int border) override;
  void shaded_box(int r1, int c1, int r2, int c2, int shade) override;
  void pie_slice(int r, int c, int radius, int a1, int a2, int shade) override;
  // Symbol sizes in percent (the psize option).
  int symbol_percent = 100;
  // Polled between characters of a text.
  std::function<bool()> interrupted;

  int pixel_x(int c) const { return cols_.map(c); }
  int pixel_y(int r) const { return rows_.map(r); }

 private:
  void set_window(int r1, int c1, int r2, int c2);
  void pixel_symbol(int x, int y, int shape, int size_x, int size_y);
  void fill_box(int x1, int y1, int x2, int y2, int shade);
  FrameBuffer& fb_;
  const int* pen_colours_;
  int frame_rows_ = 0, frame_cols_ = 0;
  AxisTransform rows_, cols_;
  uint8_t colour_ = 1;
  int char_h_ = 0, char_w_ = 0;
  bool dots_only_ = false;
  int circle_sx_ = -1, circle_sy_ = -1;
  std::vector<std::pair<int, int>> circle_;
};

// A sink that sees every record the graph file gets, as the file gets it
// (tests and fuzzing check the file against it). Null by default.
DrawingSink*& drawing_observer();

class Picture {
 public:
  // file and screen may be null (not saving / screen not drawn).
  Picture(DrawingSink* file, DrawingSink* screen) : file_(file), screen_(screen) {}

  // begin picture: header, frame and pen 1 to the file; the character size
  // becomes R*200/5000 by C*96/6937.
  void begin(int rows, int columns);
  void end();
  void set_pen(int pen);
  void line(int r1, int c1, int r2, int c2, int step = 1);
  void symbol(int r, int c, int shape);
  void sized_symbol(int r, int c, int size, int shape);
  // Returns the break flag.
  bool text(std::string_view s, int r, int c, int direction, int alignment);
  void text_size(int height, int width);
  void window(int r1, int c1, int r2, int c2, int dots_only, int border);
  void shaded_box(int r1, int c1, int r2, int c2, int shade);
  void pie_slice(int r, int c, int radius, int angle1, int angle2, int shade);

  int pen() const { return pen_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int char_height() const { return char_h_; }
  int char_width() const { return char_w_; }
  std::function<bool()> interrupted;

 private:
  template <typename F>
  void both(F f) {
    if (file_) f(*file_);
    if (screen_) f(*screen_);
    if (file_ && drawing_observer()) f(*drawing_observer());
  }
  DrawingSink* file_;
  DrawingSink* screen_;
  int rows_ = 0, columns_ = 0;
  int pen_ = 1;
  int char_h_ = 0, char_w_ = 0;
};

// Korex's own stroke-text metrics (the graph layer truncates where the
// utilities round): the extra spacing, a string's length along its
// direction, and the strokes of a string.
int korex_text_spacing(int frame_extent, int size, bool vertical);
int korex_text_width(std::string_view s, bool vertical, int frame_rows, int frame_cols, int height, int width);
void korex_text_strokes(std::string_view s, int r, int c, int direction, int alignment, int frame_rows,
                        int frame_cols, int height, int width,
                        const std::function<bool(int, int, int, int)>& stroke);

}  // namespace korex
