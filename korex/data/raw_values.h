// Values as plain text, in and out: the one rule that turns a text into a
// number (value labels included) shared by infile, input and modify; the
// buffered byte reader of raw text files; and the writer of one value as
// outfile shows it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "korex/data/datafile.h"
#include "korex/data/number_format.h"

namespace korex {

struct Interp;

// How the value rule may use value labels.
struct ValueRule {
  bool labels = false;     // look texts up among the labels of the variable's set
  bool automatic = false;  // add a text that no label matches as a new label
};

// The longest text the number rule reads (trailing blanks removed first).
inline constexpr size_t kMaxNumberText = 79;

// The number syntax alone: "." is missing; otherwise an optional sign,
// digits with an optional point, an optional exponent e/E/d/D. At most 79
// characters after trailing blanks are removed. No labels, no message.
bool read_number_text(std::string_view text, double* out);

// The value rule for numeric variable v: the number syntax; then, when
// labels are in use and the variable's set exists, a label matching the
// first 8 characters; then, with `automatic`, a new label (value: the last
// label's value + 1, or 1). A `quoted` text (the reader met it in quotes) is
// looked up among the labels before it is read as a number, so a quoted
// label that looks like a number keeps its meaning. When nothing gives a
// value, prints "'<text>' cannot be read as a number" at level 2 and
// returns false.
bool read_numeric_value(Interp& in, int v, std::string_view text, bool quoted, const ValueRule& rule, double* out);

// Stores a text into cell (v, i): a string as read (cut to the width), a
// number by the value rule, an empty numeric text as missing. Returns false
// when a number could not be read (the cell is then missing).
bool store_text_value(Interp& in, int v, int i, std::string_view text, bool quoted, const ValueRule& rule);

// --- reading raw text ---------------------------------------------------------

inline constexpr int kCtrlZ = 0x1A;

// Bytes of a raw text file through one buffer: carriage returns are
// dropped, and the end of the file or a Ctrl-Z byte ends the data for good.
class RawTextReader {
 public:
  explicit RawTextReader(ByteSource& src) : src_(src) {}
  RawTextReader(const RawTextReader&) = delete;
  RawTextReader& operator=(const RawTextReader&) = delete;

  // The next byte without taking it, or -1 at the end of the data.
  int peek() {
    for (;;) {
      if (pos_ == len_ && !fill()) return -1;
      uint8_t c = buffer_[pos_];
      if (c == '\r') {
        ++pos_;
        continue;
      }
      if (c == kCtrlZ) {
        ended_ = true;
        pos_ = len_ = 0;
        return -1;
      }
      return c;
    }
  }
  int get() {
    int c = peek();
    if (c >= 0) ++pos_;
    return c;
  }
  void skip() { ++pos_; }  // after a peek that returned a byte
  // The bytes buffered from the current position on (raw: carriage returns
  // and Ctrl-Z not yet handled), for scanning loops; advance() takes them.
  const uint8_t* cursor() const { return buffer_ + pos_; }
  size_t available() const { return len_ - pos_; }
  void advance(size_t n) { pos_ += n; }

  // Reads one line (without its line end) with tabs expanded to the next
  // multiple of 8, keeping at most `limit` characters. Returns false at the
  // end of the data when nothing was read; *too_long is set when the line
  // had more than `limit` characters (the rest of it is left unread).
  bool read_line(std::string& line, size_t limit, bool* too_long);

 private:
  bool fill();
  ByteSource& src_;
  uint8_t buffer_[65536];
  size_t pos_ = 0, len_ = 0;
  bool ended_ = false;
};

// --- writing values -------------------------------------------------------------

// What the writer needs of a variable, read once per command.
struct RawColumn {
  int v = 0;
  bool is_string = false;
  bool labelled = false;  // numeric, names a value-label set, labels wanted
  DisplayFormat format;
  int width = 9;          // the display format's width
};
RawColumn raw_column(const Interp& in, int v, bool labels);

// Appends the value of cell (column.v, i) as outfile writes it: in the
// variable's display format right-aligned in its width; a labelled number as
// its label in quotes, the quoted text filling the width; a string in quotes
// with the text filling the width. With `comma` leading blanks are left out
// and a missing number is empty. A text holding a double quote and no single
// quote goes in single quotes, which the readers understand alike.
void append_raw_value(const Interp& in, const RawColumn& column, int i, bool comma, std::string& out);

}  // namespace korex
