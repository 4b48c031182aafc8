// The plot driver: turns graph records into plotter drawing through the
// transform and the command layer, drawing out of straight lines whatever
// the plotter cannot draw itself (polygon circles, stroke-font text,
// hatching), and keeping the two notes printed after the plot.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "graphcore/graph_reader.h"
#include "vectik/description.h"
#include "vectik/hatch.h"
#include "vectik/plotter.h"
#include "vectik/transform.h"

namespace vectik {

struct PlotSettings {
  int vertical_percent = 100;
  int horizontal_percent = 100;
  int text_percent = 100;
  int dot_size = 0;  // 0 none, -1 from the pen's width value, else the size
  bool debug_border = false;  // outline the graph's frame with logical pen 2
};

class PlotDriver final : public graphcore::GraphRenderer {
 public:
  PlotDriver(const Description& d, Plotter& plotter, PlotSettings settings);

  // The graph records, in frame units.
  void set_frame(int rows, int columns) override;
  void window(int r1, int c1, int r2, int c2, int dots_only, int border) override;
  void symbol(int r, int c, int shape) override;
  void sized_symbol(int r, int c, int size, int shape) override;
  void line(int r1, int c1, int r2, int c2, int style) override;
  void text(int r, int c, int direction, int alignment, std::string_view text) override;
  void text_size(int h, int w) override;
  void shaded_box(int r1, int c1, int r2, int c2, int shade) override;
  void pie_slice(int r, int c, int radius, int start, int end, int shade) override;
  void pen(int logical) override;

  // The product logo below the graph, drawn before it.
  void logo();
  // The next frame is the graph's own (the debug border goes round it).
  void begin_graph() { graph_started_ = true; }

  bool clipped() const { return clipped_; }
  bool aspect_changed() const { return aspect_changed_; }
  void set_aspect_changed() { aspect_changed_ = true; }

  // Plotter-unit drawing (also used by the stroke font through line()).
  void draw_line(Point a, Point b);
  void draw_dot(Point p);
  void draw_circle(Point centre, int radius);

  const Transform& transform() const { return transform_; }
  const std::array<int, 7>& symbol_sizes() const { return symbol_sizes_; }
  const std::array<int, 4>& hatch_spacing() const { return hatch_spacing_; }

 private:
  void transform_changed();
  void outline_frame();
  bool pen_ready();
  void draw_shape(Point centre, int size, int shape);
  void stroke_text(int r, int c, bool vertical, int alignment, std::string_view text, bool logo);
  void hardware_text(int r, int c, bool vertical, int alignment, std::string_view text);
  int command_level(int shade);
  void hatch(std::span<const Point> polygon, int level, int extra_angle);
  Point offset(Point p, int d_first, int d_second) const;

  const Description& d_;
  Plotter& plotter_;
  PlotSettings settings_;
  Transform transform_;
  int logical_pen_ = 1;
  int applied_logical_ = -1;  // logical pen last mapped
  bool dots_only_ = false;
  int char_height_ = 0;  // frame units, before the text percentage
  int char_width_ = 0;
  int shade_level_ = -1;    // -1: none yet
  std::array<int, 7> symbol_sizes_{};
  std::array<int, 4> hatch_spacing_{};
  bool graph_started_ = false;
  bool clipped_ = false;
  bool aspect_changed_ = false;
  std::vector<Segment> segments_;
  std::vector<Point> polygon_;
};

// The angle step of a polygon circle, in degrees, by radius.
double circle_step_degrees(int radius);

}  // namespace vectik
