// The plotter's command layer: pen state, position and pen selection as
// last sent, and the five device kinds' ways of saying move, pen up/down,
// select pen, circle and text. Every request is compared with the state
// last sent so that no redundant command goes out.
#pragma once

#include <string>
#include <string_view>

#include "vectik/description.h"
#include "vectik/output_writer.h"

namespace vectik {

// A position in plotter units: the first and second plotter coordinate
// (before the orientation swap, which is applied only when formatting).
struct Point {
  int first = 0;
  int second = 0;
  bool operator==(const Point&) const = default;
};

enum class PenState { unknown, up, down };

class Plotter {
 public:
  Plotter(const Description& d, OutputWriter& out) : d_(d), out_(out) {}

  const Description& description() const { return d_; }
  int kind() const { return d_.kind(); }

  // Literal command bytes (plain command fields are never formatted).
  void send(std::string_view bytes) { out_.put(bytes); }
  // A command template of field f with integer and string arguments.
  void send_template(Field f, std::initializer_list<int> ints, std::string_view text = {});
  void send_pair_template(Field f, Point p, std::initializer_list<int> more = {});

  void pen_up();
  void pen_down();
  void move_to(Point p);

  // Physical pen selection: lifts the pen, ignores a pen above the pen
  // count, and for a real pen sends the select and width commands.
  void select_pen(int physical);
  // The final put-away of the pen at the end of the plot.
  void put_away();

  // Hardware circle (not for kind 4, which has none).
  void circle(Point centre, int radius);
  // Hardware text at p, already aligned. Kinds 1 and 3 write where the pen
  // is (the caller has moved it to p); kind 4 moves there itself; kinds 2
  // and 5 carry the position in the command.
  void text(Point p, bool vertical, int alignment, std::string_view text, int char_height,
            int char_width);

  Point position() const { return position_; }
  bool position_known() const { return position_known_; }
  // Called after the plotter moved its pen on its own (hardware text).
  void forget_position() { position_known_ = false; }
  PenState pen_state() const { return state_; }
  int physical_pen() const { return physical_pen_; }
  int half_width() const { return half_width_; }
  int width_value() const;  // line-width value of the current pen

 private:
  int formatted_pair(Point p, int& x, int& y) const;
  void put_word(int value);

  const Description& d_;
  OutputWriter& out_;
  Point position_;
  bool position_known_ = false;
  PenState state_ = PenState::unknown;
  PenState moved_state_ = PenState::unknown;  // pen state of the last move sent (kind 2)
  int physical_pen_ = 0;
  int half_width_ = 0;
  int sent_height_ = -1;  // kind 4 character size last sent
  int sent_width_ = -1;
  std::string scratch_;
};

}  // namespace vectik
