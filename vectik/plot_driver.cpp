/*
 * Records arrive in frame units, are mapped to plotter coordinates and leave as pen moves or
 * ready-made commands, depending on the plotter's kind and the description's flags. set_frame and
 * window rebuild the transform and the sizes derived from it, so they must precede the records
 * they govern. The pen record only notes a number; drawing records call pen_ready, which selects
 * the physical pen and drops the record when there is none. Outlines, hatching and stroke text end
 * in draw_line, which clips and decides when the pen lifts. The logo replaces the frame, so it
 * must come before the graph's own set_frame.
 */
#include "vectik/plot_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphcore/rounding.h"
#include "vectik/stroke_text.h"

namespace vectik {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kTurn = 32768;  // angle units of a full turn

// Divisors of the symbol sizes: dot, large circle, square, triangle, small
// circle, diamond, plus.
constexpr int kSymbolDivisors[7] = {1000, 240, 240, 240, 360, 360, 360};

// Limits the value before the cast, because converting a double outside the int range is
// undefined. The cast drops the fraction, so callers that want rounding add 0.5 first.
int clamp_int(double v) {
  if (v > 1e9) return 1000000000;
  if (v < -1e9) return -1000000000;
  return static_cast<int>(v);
}

// Cuts the segment to the quadrant where both coordinates are >= 0.
// False when nothing of it is left.
bool clip_to_quadrant(Point& a, Point& b) {
  // A point of the segment is p0 + t * d with t from 0 to 1, and each coordinate narrows that
  // range. From (-10, 0) to (30, 40), d is (40, 40); the first coordinate crosses zero at t =
  // 0.25, so the kept part runs from (0, 10) to (30, 40).
  double t0 = 0, t1 = 1;
  double p0[2] = {static_cast<double>(a.first), static_cast<double>(a.second)};
  double d[2] = {static_cast<double>(b.first) - a.first, static_cast<double>(b.second) - a.second};
  for (int k = 0; k < 2; ++k) {
    // This coordinate is constant, so the segment is wholly outside or not limited here; it also
    // avoids a division by zero.
    if (d[k] == 0) {
      if (p0[k] < 0) return false;
      continue;
    }
    double t = -p0[k] / d[k];  // where this coordinate crosses zero
    // A rising coordinate becomes valid at t and moves the start; a falling one stops being valid
    // there and moves the end.
    if (d[k] > 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  Point na{static_cast<int>(std::lround(p0[0] + t0 * d[0])), static_cast<int>(std::lround(p0[1] + t0 * d[1]))};
  Point nb{static_cast<int>(std::lround(p0[0] + t1 * d[0])), static_cast<int>(std::lround(p0[1] + t1 * d[1]))};
  a = {std::max(na.first, 0), std::max(na.second, 0)};
  b = {std::max(nb.first, 0), std::max(nb.second, 0)};
  return true;
}

bool negative(Point p) { return p.first < 0 || p.second < 0; }

// Sums of coordinates and offsets taken from a graph file stay in range.
int add(int a, double b) { return clamp_int(a + b); }

}  // namespace

// Each step divides 360 exactly, from 16 chords at 22.5 degrees to 360 chords at 1 degree, so
// draw_circle closes on its first point.
double circle_step_degrees(int radius) {
  if (radius < 10) return 22.5;
  if (radius < 50) return 15;
  if (radius < 100) return 10;
  if (radius < 250) return 7.5;
  if (radius < 500) return 4.5;
  if (radius < 1000) return 3;
  if (radius < 2000) return 1.5;
  return 1;
}

PlotDriver::PlotDriver(const Description& d, Plotter& plotter, PlotSettings settings)
    : d_(d), plotter_(plotter), settings_(settings) {
  // Zeros are replaced before set_frame, which passes the percentages on to the transform.
  if (settings_.vertical_percent == 0) settings_.vertical_percent = 100;
  if (settings_.horizontal_percent == 0) settings_.horizontal_percent = 100;
  if (settings_.text_percent == 0) settings_.text_percent = 100;
  set_frame(1, 1);
}

void PlotDriver::transform_changed() {
  const AxisMap& rows = transform_.axis[0];
  int extent = clamp_int(rows.unresized_scale * transform_.frame[0]);
  for (int k = 0; k < 7; ++k) {
    int v = d_.list(kSymbolSizes)[k];
    if (v == 0) v = 10;
    // With size 10, extent 7200 and divisor 240 this gives 10 * 7200 / 2400 = 30 plotter units, or
    // 15 at 50 percent. The result is at least 1, so small frames don't lose their symbols.
    long size = static_cast<long>(v) * extent / (kSymbolDivisors[k] * 10L) * rows.percent / 100;
    symbol_sizes_[k] = static_cast<int>(std::max(1L, std::min(size, 1000000000L)));
  }
  for (int k = 0; k < 4; ++k) {
    long v = d_.list(kHatchSpacing)[k];
    // Level 3 has no stated default; a spacing of 0 would never advance, so
    // it gets a denser hatch than the lighter levels.
    if (v == 0) v = k < 3 ? d_.image[0] / 120 : d_.image[0] / 240;
    hatch_spacing_[k] = static_cast<int>(std::min(v * rows.percent / 100, 1000000000L));
  }
}

void PlotDriver::set_frame(int rows, int columns) {
  transform_.set(d_, rows, columns, 0, 0, rows, columns, settings_.vertical_percent,
                 settings_.horizontal_percent);
  dots_only_ = false;
  logical_pen_ = 1;
  // The default character size is the description's character cell.
  const AxisMap& a0 = transform_.axis[0];
  const AxisMap& a1 = transform_.axis[1];
  // The cell is in plotter units and the character size in frame units: a cell of 100 at scale 0.5
  // gives 200. A zero scale gives 0 instead of a division by zero.
  char_height_ = a0.unresized_scale != 0 ? clamp_int(d_.cell[0] / a0.unresized_scale + 0.5) : 0;
  char_width_ = a1.unresized_scale != 0 ? clamp_int(d_.cell[1] / a1.unresized_scale + 0.5) : 0;
  transform_changed();
  // The frames set by the constructor and the logo get no border as long as begin_graph has not
  // been called.
  if (settings_.debug_border && graph_started_) {
    logical_pen_ = 2;
    outline_frame();
    logical_pen_ = 1;
  }
}

void PlotDriver::outline_frame() {
  if (!pen_ready()) return;
  Point a = transform_.map(0, 0);
  Point b = transform_.map(transform_.frame[0], transform_.frame[1]);
  draw_line(a, {a.first, b.second});
  draw_line({a.first, b.second}, b);
  draw_line(b, {b.first, a.second});
  draw_line({b.first, a.second}, a);
}

// Keeps the frame's dimensions and the current character size, unlike set_frame, but recomputes
// symbol sizes and hatch spacing for the new scale.
void PlotDriver::window(int r1, int c1, int r2, int c2, int dots_only, int border) {
  transform_.set(d_, transform_.frame[0], transform_.frame[1], r1, c1, r2, c2,
                 settings_.vertical_percent, settings_.horizontal_percent);
  dots_only_ = dots_only != 0;
  transform_changed();
  if (border != 0) {
    logical_pen_ = 2;
    outline_frame();
  }
  // Back to pen 1 with or without a border, so a window also cancels an earlier pen record.
  logical_pen_ = 1;
}

// Maps the logical pen only when it has changed since the last drawing, so pen records with
// nothing drawn between them send no commands. Logical pen 3 uses map entry 2, and 10 and above
// share entry 9. Returns false for a logical pen of 0 or less, or when no physical pen is held,
// and callers then draw nothing.
bool PlotDriver::pen_ready() {
  if (logical_pen_ != applied_logical_) {
    applied_logical_ = logical_pen_;
    const auto& map = d_.list(kPenMap);
    int physical = logical_pen_;
    if (logical_pen_ >= 1 && logical_pen_ <= 9) physical = map[logical_pen_ - 1];
    else if (logical_pen_ >= 10) physical = map[9];
    plotter_.select_pen(physical);
  }
  return logical_pen_ > 0 && plotter_.physical_pen() > 0;
}

void PlotDriver::pen(int logical) { logical_pen_ = logical; }

Point PlotDriver::offset(Point p, int d_first, int d_second) const {
  // Offsets are given in the graph's directions; a mirrored axis runs the
  // other way on the plotter.
  if (transform_.axis[0].mirror) d_first = -d_first;
  if (transform_.axis[1].mirror) d_second = -d_second;
  return {add(p.first, d_first), add(p.second, d_second)};
}

void PlotDriver::draw_line(Point a, Point b) {
  // When the line ends where the pen already stands, it is drawn backwards to save a trip with the
  // pen up.
  if (plotter_.kind() != 2 && plotter_.position_known() && b == plotter_.position()) std::swap(a, b);
  if (negative(a) || negative(b)) {
    clipped_ = true;
    if (!clip_to_quadrant(a, b)) return;
  }
  // Past the upper limits the line is only noted as clipped and still sent whole; only negative
  // coordinates are cut here.
  if (a.first >= d_.clip[0] || a.second >= d_.clip[1] || b.first >= d_.clip[0] ||
      b.second >= d_.clip[1])
    clipped_ = true;
  // The pen stays down across a gap of at most half its width, as the stroke covers it: with a
  // half width of 3, a gap of 2 is drawn over and one of 4 lifts the pen.
  Point at = plotter_.position();
  int hw = plotter_.half_width();
  if (!plotter_.position_known() || std::labs(static_cast<long>(a.first) - at.first) > hw ||
      std::labs(static_cast<long>(a.second) - at.second) > hw)
    plotter_.pen_up();
  plotter_.move_to(a);
  plotter_.pen_down();
  plotter_.move_to(b);
}

void PlotDriver::draw_dot(Point p) {
  // A dot outside the limits is skipped without setting the clipped note.
  if (p.first < 0 || p.second < 0 || p.first > d_.clip[0] || p.second > d_.clip[1]) return;
  if (settings_.dot_size != 0) {
    // For -1 the radius follows the pen: a width value of 7 gives 4, and even a width of 0 gives
    // 1.
    int size = settings_.dot_size > 0 ? settings_.dot_size : plotter_.width_value() / 2 + 1;
    draw_circle(p, size);
    return;
  }
  plotter_.pen_up();
  plotter_.move_to(p);
  plotter_.pen_down();
  // Where the pen state travels in the moves, the dot needs the move again.
  if (plotter_.kind() == 4 || plotter_.kind() == 2) plotter_.move_to(p);
}

void PlotDriver::draw_circle(Point centre, int radius) {
  radius = std::abs(radius);
  if (plotter_.kind() != 4 && (d_.flags() & kPolygonCircles) == 0) {
    // A circle command cannot be cut the way polygon chords are, so a circle with a negative
    // centre is left out whole and noted.
    if (negative(centre)) {
      clipped_ = true;
      return;
    }
    plotter_.circle(centre, radius);
    return;
  }
  double step = circle_step_degrees(radius);
  // Radius 30 has a step of 15 degrees, hence 24 chords; the loop visits 25 points, the last one
  // equal to the first.
  int count = static_cast<int>(std::lround(360.0 / step));
  Point previous{};
  for (int i = 0; i <= count; ++i) {
    double theta = i * step * kTwoPi / 360.0;
    Point p{add(centre.first, graphcore::round_away(radius * std::cos(theta))),
            add(centre.second, graphcore::round_away(radius * std::sin(theta)))};
    if (i > 0) draw_line(previous, p);
    previous = p;
  }
  plotter_.pen_up();
}

void PlotDriver::draw_shape(Point c, int s, int shape) {
  // Offsets are in graph directions, where a negative row offset points up, so shape 3 has its tip
  // at the top. Successive sides share a corner, which lets draw_line keep the pen down between
  // them.
  auto at = [&](int dr, int dc) { return offset(c, dr, dc); };
  switch (shape) {
    case 0:
      draw_dot(c);
      break;
    case 1:
    case 4:
      draw_circle(c, s);
      break;
    case 2:
      draw_line(at(-s, -s), at(-s, s));
      draw_line(at(-s, s), at(s, s));
      draw_line(at(s, s), at(s, -s));
      draw_line(at(s, -s), at(-s, -s));
      break;
    case 3:
      draw_line(at(-s, 0), at(s, s));
      draw_line(at(s, s), at(s, -s));
      draw_line(at(s, -s), at(-s, 0));
      break;
    case 5:
      draw_line(at(0, -s), at(s, 0));
      draw_line(at(s, 0), at(0, s));
      draw_line(at(0, s), at(-s, 0));
      draw_line(at(-s, 0), at(0, -s));
      break;
    case 6:
      draw_line(at(-s, 0), at(s, 0));
      draw_line(at(0, -s), at(0, s));
      break;
    default:
      break;  // shapes 7 and above draw nothing
  }
}

void PlotDriver::symbol(int r, int c, int shape) {
  if (!pen_ready()) return;
  Point p = transform_.map(r, c);
  if (dots_only_) {
    draw_dot(p);
    return;
  }
  // Shapes above 6 draw nothing, but the index must still stay inside the table.
  draw_shape(p, symbol_sizes_[std::min(shape, 6)], shape);
}

void PlotDriver::sized_symbol(int r, int c, int size, int shape) {
  if (!pen_ready()) return;
  Point p = transform_.map(r, c);
  if (dots_only_) {
    draw_dot(p);
    return;
  }
  // The size is measured along the rows and used in both directions, so a square stays square when
  // the two axes have different scales.
  draw_shape(p, std::abs(transform_.row_length(size)), shape);
}

void PlotDriver::line(int r1, int c1, int r2, int c2, int /*style*/) {
  if (!pen_ready()) return;
  draw_line(transform_.map(r1, c1), transform_.map(r2, c2));
}

void PlotDriver::text_size(int h, int w) {
  char_height_ = h;
  char_width_ = w;
}

void PlotDriver::text(int r, int c, int direction, int alignment, std::string_view text) {
  std::size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  // Blank text leaves before pen_ready, so it never causes a pen change.
  if (text.find_first_not_of(' ') == std::string_view::npos) return;
  if (!pen_ready()) return;
  bool vertical = direction != 0;
  if ((d_.flags() & kStrokeText) != 0) stroke_text(r, c, vertical, alignment, text, false);
  else hardware_text(r, c, vertical, alignment, text);
}

void PlotDriver::stroke_text(int r, int c, bool vertical, int alignment, std::string_view text,
                             bool logo) {
  // The percentage is rounded to tenths, at least one: 84 gives 8 and 85 gives 9. The logo ignores
  // it.
  int k = logo ? 10 : std::max(1, (settings_.text_percent + 5) / 10);
  StrokeTextRequest request;
  request.rows = transform_.frame[0];
  request.columns = transform_.frame[1];
  request.height = char_height_ * k / 10;
  request.width = char_width_ * k / 10;
  request.row = r;
  request.column = c;
  request.vertical = vertical;
  request.alignment = alignment;
  request.text = text;
  request.word_mark = logo;
  draw_stroke_text(request, [this](int r1, int c1, int r2, int c2) {
    draw_line(transform_.map(r1, c1), transform_.map(r2, c2));
  });
  plotter_.pen_up();
}

void PlotDriver::hardware_text(int r, int c, bool vertical, int alignment, std::string_view text) {
  int k = std::max(1, (settings_.text_percent + 5) / 10);
  const AxisMap& a0 = transform_.axis[0];
  const AxisMap& a1 = transform_.axis[1];
  int height = clamp_int(std::fabs(char_height_ * k / 10.0 * a0.scale) + 0.5);
  int width = clamp_int(std::fabs(char_width_ * k / 10.0 * a1.scale) + 0.5);
  Point anchor = transform_.map(r, c);
  anchor = {add(anchor.first, d_.list(kTextOffset)[0]), add(anchor.second, d_.list(kTextOffset)[1])};
  int kind = plotter_.kind();
  // These kinds receive the alignment with the text, so the anchor goes out unshifted.
  if (kind == 4 || kind == 5) {
    plotter_.text(anchor, vertical, alignment, text, height, width);
    return;
  }
  // The direction the text runs on the plotter: along the columns, or up
  // the rows for vertical text.
  Point step = vertical ? offset({0, 0}, -width, 0) : offset({0, 0}, 0, width);
  int length = static_cast<int>(text.size());
  // Kinds 1-3 write from the start point: move it back by the text's width
  // (half of it for centred text).
  long total_first = static_cast<long>(step.first) * length;
  long total_second = static_cast<long>(step.second) * length;
  // Five characters 20 units wide total 100: centred text moves back 50, right-aligned text 100
  // and left-aligned text not at all.
  long back_first = alignment < 0 ? 0 : (alignment == 0 ? total_first / 2 : total_first);
  long back_second = alignment < 0 ? 0 : (alignment == 0 ? total_second / 2 : total_second);
  Point origin{clamp_int(anchor.first - static_cast<double>(back_first)),
               clamp_int(anchor.second - static_cast<double>(back_second))};
  if (!vertical) {
    // Kind 2 sends the position as part of its text commands and needs no move first.
    if (kind != 2) {
      plotter_.pen_up();
      plotter_.move_to(origin);
    }
    plotter_.text(origin, false, alignment, text, height, width);
    return;
  }
  const std::string& after_char = d_.text(kVerticalChar);
  for (int i = 0; i < length; ++i) {
    Point p{add(origin.first, static_cast<double>(step.first) * i),
            add(origin.second, static_cast<double>(step.second) * i)};
    // With a command to send after each character, only the first one is positioned by a move;
    // without it, each character gets its own.
    if (i == 0 || after_char.empty()) {
      plotter_.pen_up();
      plotter_.move_to(p);
    }
    plotter_.text(p, true, alignment, text.substr(i, 1), height, width);
    if (!after_char.empty()) plotter_.send(after_char);
  }
}

// A shade outside 0 to 3 keeps the last valid level, and the result is -1 until there has been
// one, so callers must test for a negative level before indexing the shade fields.
int PlotDriver::command_level(int shade) {
  if (shade >= 0 && shade <= 3) shade_level_ = shade;
  return shade_level_;
}

void PlotDriver::hatch(std::span<const Point> polygon, int level, int extra_angle) {
  // Level 2 is a cross hatch made of levels 0 and 1, each with its own angle and spacing; -1 marks
  // an unused pass.
  int passes[2] = {level, -1};
  if (level == 2) {
    passes[0] = 0;
    passes[1] = 1;
  }
  Point limit{std::max(d_.clip[0], transform_.axis[0].extent + transform_.axis[0].origin),
              std::max(d_.clip[1], transform_.axis[1].extent + transform_.axis[1].origin)};
  for (int pass : passes) {
    if (pass < 0) continue;
    segments_.clear();
    // Angles are fractions of a turn here: 4096 units become 0.125, or 45 degrees.
    double turns = static_cast<double>(d_.list(kHatchAngle)[pass] + extra_angle) / kTurn;
    hatch_polygon(polygon, turns, hatch_spacing_[pass], limit, segments_);
    for (const Segment& s : segments_) draw_line(s.from, s.to);
  }
}

void PlotDriver::shaded_box(int r1, int c1, int r2, int c2, int shade) {
  if (!pen_ready()) return;
  Point a = transform_.map(r1, c1);
  Point b = transform_.map(r2, c2);
  int kind = plotter_.kind();
  if (kind == 1) {
    int level = command_level(shade);
    plotter_.pen_up();
    plotter_.move_to(a);
    // Adding the level to kShade0 needs the four shade fields to stay consecutive in Field. With
    // no level yet, no shade command is sent.
    if (level >= 0) plotter_.send(d_.text(static_cast<Field>(kShade0 + level)));
    plotter_.send_pair_template(kBoxFill, b);
    return;
  }
  if (kind == 2 && (d_.flags() & kHatchFill) == 0) {
    int level = command_level(shade);
    if (level < 0) return;
    // Half the box's column side, counting both edges: columns 10 to 29 give (19 + 1) / 2 = 10.
    int h = clamp_int((std::fabs(static_cast<double>(b.second) - a.second) + 1) / 2);
    Point centre = offset(a, h, h);
    plotter_.send_template(static_cast<Field>(kShade0 + level), {centre.second, centre.first});
    return;
  }
  polygon_ = {a, {a.first, b.second}, b, {b.first, a.second}};
  // Hatching does not use the remembered level: a shade outside 0 to 3 becomes the cross hatch.
  hatch(polygon_, shade >= 0 && shade <= 3 ? shade : 2, 0);
}

void PlotDriver::pie_slice(int r, int c, int radius, int start, int end, int shade) {
  if (!pen_ready()) return;
  Point centre = transform_.map(r, c);
  int rad = std::abs(transform_.row_length(radius));
  // Angles run clockwise from straight up on the graph.
  auto at = [&](double units) {
    double theta = units * kTwoPi / kTurn;
    return offset(centre, graphcore::round_away(-rad * std::cos(theta)),
                  graphcore::round_away(rad * std::sin(theta)));
  };
  // The two radii are drawn as one stroke through the centre, before any fill.
  draw_line(at(start), centre);
  draw_line(centre, at(end));
  if (start == end) return;
  int kind = plotter_.kind();
  // Dividing by 32767 makes the largest 16-bit angle exactly 360 degrees, and 8192 still rounds to
  // 90.
  int start_degrees = graphcore::round_away(start * 360.0 / 32767);
  int end_degrees = graphcore::round_away(end * 360.0 / 32767);
  if (kind == 1) {
    int level = command_level(shade);
    // The wedge command gets the radius, the angle it starts at and a
    // positive sweep, both in the plotter's own angle convention: line 27
    // subtracts an offset and, with flag 0, turns the clockwise graph
    // angles into anticlockwise ones (90 minus the angle), so that the
    // sweep then starts at the slice's end.
    int offset_degrees = d_.list(kPieAngle)[0];
    bool anticlockwise = d_.list(kPieAngle)[1] == 0;
    int sweep = end_degrees - start_degrees;
    // A slice across the top, from 350 to 20 degrees, gives -330 and so a sweep of 30.
    if (sweep < 0) sweep += 360;
    // For a slice from 0 to 90 with offset 0, the anticlockwise form starts at 90 - 90 = 0 and
    // sweeps 90 up to the top.
    int a0 = anticlockwise ? 90 - (end_degrees - offset_degrees) : start_degrees - offset_degrees;
    plotter_.pen_up();
    plotter_.move_to(centre);
    if (level >= 0) plotter_.send(d_.text(static_cast<Field>(kShade0 + level)));
    plotter_.send_template(kWedge, {rad, a0, sweep});
    return;
  }
  if (kind == 2 && (d_.flags() & kHatchFill) == 0) {
    int level = command_level(shade);
    if (level < 0) return;
    plotter_.send_pair_template(static_cast<Field>(kShade0 + level), centre,
                                {rad, start_degrees, end_degrees});
    return;
  }
  // The end is brought to within one turn after the start: from 30000 to 2000 becomes 30000 to
  // 34768, a span of 4768.
  int from = start;
  int to = end;
  while (to <= from) to += kTurn;
  while (to - from > kTurn) to -= kTurn;
  double step_units = circle_step_degrees(rad) * kTurn / 360.0;
  // At radius 30 a step is about 1365 units, so a span of 4768 needs 3.49 steps, rounded up to 4
  // equal chords ending exactly on the slice's edge.
  int count = std::max(1, static_cast<int>(std::ceil((to - from) / step_units)));
  polygon_.clear();
  polygon_.push_back(centre);
  for (int i = 0; i <= count; ++i) polygon_.push_back(at(from + (to - from) * static_cast<double>(i) / count));
  // Adding the start angle turns the hatch lines with the slice.
  hatch(polygon_, shade >= 0 && shade <= 3 ? shade : 2, start);
}

void PlotDriver::logo() {
  set_frame(10000, 10000);
  // Set after set_frame, which would overwrite them with the description's cell.
  char_height_ = 200;
  char_width_ = 160;
  if (pen_ready()) {
    bool stroke = (d_.flags() & kStrokeText) != 0;
    int k = std::max(1, (settings_.text_percent + 5) / 10);
    // The rules must match the lettering's width. The stroke word mark ignores the text
    // percentage; the plotter's own five letters follow it, so 84 percent gives 5 * 128 = 640.
    int width = stroke ? word_mark_width(10000, 10000, 200, 160) : 5 * (160 * k / 10);
    // Rows above 10000 lie below the frame, and both rules run left from column 9900, where the
    // right-aligned lettering ends.
    draw_line(transform_.map(10410, 9900), transform_.map(10410, 9900 - width));
    draw_line(transform_.map(10130, 9900), transform_.map(10130, 9900 - width));
    if (stroke) stroke_text(10350, 9900, false, 1, "", true);
    else hardware_text(10350, 9900, false, 1, "KOREX");
  }
  plotter_.pen_up();
  // Clipping of the logo must not show up in the note about the graph.
  clipped_ = false;
}

}  // namespace vectik
