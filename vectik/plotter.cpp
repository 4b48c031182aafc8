#include "vectik/plotter.h"

#include <cstdio>
#include <vector>

#include "vectik/command_format.h"

namespace vectik {
namespace {

// Byte k of a command field, 0 when the field is shorter.
int field_byte(const std::string& field, std::size_t k) {
  return k < field.size() ? static_cast<unsigned char>(field[k]) : 0;
}

// A text as a PostScript string body: the delimiters and the escape
// character are escaped and unprintable bytes written in octal, so that the
// text can never end the string and run as program code.
void append_postscript_string(std::string_view text, std::string& out) {
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 32 || c > 126) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += ch;
    }
  }
}

}  // namespace

int Plotter::formatted_pair(Point p, int& x, int& y) const {
  if (d_.list(kOrientation)[0] == 0) {
    x = p.second;
    y = p.first;
  } else {
    x = p.first;
    y = p.second;
  }
  return 0;
}

void Plotter::send_template(Field f, std::initializer_list<int> ints, std::string_view text) {
  scratch_.clear();
  std::string_view strings[1] = {text};
  expand_template(d_.text(f), std::span<const int>(ints.begin(), ints.size()), strings, scratch_);
  out_.put(scratch_);
}

void Plotter::send_pair_template(Field f, Point p, std::initializer_list<int> more) {
  int args[8] = {};
  formatted_pair(p, args[0], args[1]);
  std::size_t n = 2;
  for (int v : more)
    if (n < 8) args[n++] = v;
  scratch_.clear();
  expand_template(d_.text(f), std::span<const int>(args, n), {}, scratch_);
  out_.put(scratch_);
}

void Plotter::put_word(int value) {
  out_.put_byte(static_cast<unsigned char>((value >> 8) & 0xFF));
  out_.put_byte(static_cast<unsigned char>(value & 0xFF));
}

void Plotter::pen_up() {
  if (state_ == PenState::up) return;
  state_ = PenState::up;
  if (kind() != 2) send(d_.text(kPenUp));
}

void Plotter::pen_down() {
  if (state_ == PenState::down) return;
  state_ = PenState::down;
  if (kind() != 2) send(d_.text(kPenDown));
}

void Plotter::move_to(Point p) {
  // The pen state last sent: kind 2 says it only in its moves, the others
  // in their pen-up and pen-down commands, so for those the pen is already
  // where it must be.
  const PenState sent = kind() == 2 ? moved_state_ : state_;
  if (position_known_ && p == position_ && sent == state_) return;
  bool down = state_ == PenState::down;
  switch (kind()) {
    case 2: {
      int code = field_byte(d_.text(kPenSelect), down ? 2 : 1);
      int x = 0, y = 0;
      formatted_pair(p, x, y);
      send_template(kMove, {code, x, y});
      break;
    }
    case 4:
      out_.put_byte(down ? 0xA2 : 0xA0);
      put_word(p.second);
      put_word(p.first);
      break;
    default:
      send_pair_template(kMove, p);
      break;
  }
  position_ = p;
  position_known_ = true;
  moved_state_ = state_;
}

int Plotter::width_value() const {
  if (physical_pen_ < 1 || physical_pen_ > 10) return 0;
  return d_.list(kPenWidths)[physical_pen_ - 1];
}

void Plotter::select_pen(int physical) {
  if (physical < 0) physical = 0;
  if (physical == physical_pen_) return;
  pen_up();
  if (physical > d_.pen_count()) return;  // no such pen: the previous one stays
  physical_pen_ = physical;
  if (physical == 0) return;
  if (kind() == 4) {
    out_.put_byte(static_cast<unsigned char>(0xB0 + (physical & 0x0F)));
  } else if (kind() != 2) {
    send_template(kPenSelect, {physical});
  }
  if (kind() == 1 || kind() == 2 || kind() == 5) send_template(kLineWidth, {width_value()});
  int numerator = d_.list(kWidthRatio)[0];
  int denominator = d_.list(kWidthRatio)[1];
  // A zero denominator would divide by zero; such pens get no width.
  half_width_ = denominator != 0 ? width_value() * numerator / denominator / 10 / 2 : 0;
}

void Plotter::put_away() {
  pen_up();
  if (kind() != 2 && kind() != 4) send_template(kPenSelect, {0});
  physical_pen_ = -1;
}

void Plotter::circle(Point centre, int radius) {
  switch (kind()) {
    case 1:
      pen_up();
      move_to(centre);
      send_template(kCircle, {radius});
      break;
    case 2:
      send_pair_template(kCircle, centre, {radius, width_value()});
      break;
    default:
      send_pair_template(kCircle, centre, {radius});
      break;
  }
}

void Plotter::text(Point p, bool vertical, int alignment, std::string_view text, int char_height,
                   int char_width) {
  switch (kind()) {
    case 2: {
      // The plotter's text terminator is doubled inside the text.
      std::string body;
      int terminator = field_byte(d_.text(kWedge), 0);
      for (char c : text) {
        body += c;
        if (terminator != 0 && static_cast<unsigned char>(c) == terminator) body += c;
      }
      send(d_.text(kPenDown));
      send_pair_template(kBoxFill, p);
      send_template(kText, {}, body);
      send(d_.text(kPenUp));
      break;
    }
    case 4: {
      pen_up();
      move_to(p);
      int height = vertical ? char_width : char_height;
      int width = vertical ? char_height : char_width;
      if (height != sent_height_ || width != sent_width_) {
        out_.put_byte(0xAC);
        put_word(height);
        put_word(width);
        sent_height_ = height;
        sent_width_ = width;
      }
      int origin = 0;
      if (alignment < 0) origin = vertical ? 2 : 1;
      else if (alignment == 0) origin = vertical ? 4 : 0;
      else origin = vertical ? 0 : 3;
      out_.put_byte(0xA8);
      out_.put_byte(static_cast<unsigned char>((vertical ? 16 : 0) + origin));
      for (char c : text) {
        if (c == '\0') break;
        out_.put_byte(static_cast<unsigned char>(c));
      }
      out_.put_byte(0);
      break;
    }
    case 5: {
      int x = 0, y = 0;
      formatted_pair(p, x, y);
      std::string escaped;
      append_postscript_string(text, escaped);
      char head[64];
      std::snprintf(head, sizeof head, "%d %d %d %d (", x, y, vertical ? 1 : 0, alignment);
      scratch_ = head;
      scratch_ += escaped;
      scratch_ += ") ";
      scratch_ += d_.text(kText);
      out_.put(scratch_);
      break;
    }
    default:
      // The caller has moved the pen to p; the plotter moves it along.
      send_template(kText, {}, text);
      position_known_ = false;
      break;
  }
}

}  // namespace vectik
