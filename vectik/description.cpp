/*
 * Turns the text of a plotter description into a Description. read_description pulls one cleaned
 * line per field, and parse_field uses the field's row in kFieldRows to store it as a string or a
 * list of ints. The header, the templates and the derived geometry come after the loop, because
 * the device kind stands on the last line. The first failure ends the reading and leaves d partly
 * filled.
 */
#include "vectik/description.h"

#include "vectik/command_format.h"

namespace vectik {
namespace {

constexpr int kLineLimit = 254;  // longer lines continue as the next line
constexpr unsigned char kCtrlZ = 26;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the next field line: comment removed, blanks trimmed, never empty.
// Lines end at a carriage return and line feeds are dropped wherever they
// occur; data without any carriage return end their lines at line feeds.
// Returns 0, kDescriptionInvalid when a Ctrl-Z has ended the file, or
// kDescriptionTruncated when the data runs out.
int read_field_line(ByteSource& in, bool& ended, unsigned char line_end, std::string& line) {
  for (;;) {
    // Tested before reading, so text in front of a Ctrl-Z is still returned as a line and only the
    // next call fails.
    if (ended) return kDescriptionInvalid;
    std::string raw;
    for (;;) {
      unsigned char b = 0;
      // Text collected so far is dropped here: a last line counts only when a line end, a Ctrl-Z
      // or the length limit closes it.
      if (in.next(b) != 0) return kDescriptionTruncated;
      if (b == line_end) break;
      if (b == '\n') continue;
      if (b == kCtrlZ) {
        ended = true;
        break;
      }
      raw += static_cast<char>(b);
      // The rest of a long line fills the next field. When exactly 254 bytes stand before the line
      // end, the following raw line is empty and gets skipped.
      if (raw.size() >= static_cast<std::size_t>(kLineLimit)) break;
    }
    std::size_t begin = 0;
    while (begin < raw.size() && is_blank(raw[begin])) ++begin;
    // The star is found inside quotes too, so a command that needs this byte must give it as the
    // number 42.
    std::size_t end = raw.find('*', begin);
    if (end == std::string::npos) end = raw.size();
    while (end > begin && is_blank(raw[end - 1])) --end;
    if (end > begin) {
      line.assign(raw, begin, end - begin);
      return 0;
    }
  }
}

// Joins quoted pieces and byte values: 27,'E' gives the two bytes 27 and 'E'. Returns -1 for any
// other character outside quotes.
int parse_command(std::string_view text, int capacity, std::string& out) {
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (is_blank(c) || c == ',' || c == '+') {
      ++i;
    } else if (c == '\'' || c == '"') {
      // There is no escape character; a quote of one kind can stand inside the other kind. An
      // unclosed quote runs to the end of the text.
      std::size_t close = text.find(c, i + 1);
      if (close == std::string_view::npos) close = text.size();
      out.append(text.substr(i + 1, close - i - 1));
      i = close < text.size() ? close + 1 : close;
    } else if (is_digit(c)) {
      int value = 0;
      while (i < text.size() && is_digit(text[i])) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so a long run of digits cannot overflow the int.
        if (value > 255) return -1;
        ++i;
      }
      out += static_cast<char>(value);
    } else {
      return -1;
    }
  }
  // A zero byte ends the command: 'AB',0,'CD' keeps only AB.
  std::size_t zero = out.find('\0');
  if (zero != std::string::npos) out.resize(zero);
  // The capacity counts a terminator, so a field of 80 holds 79 bytes; the excess is cut without
  // an error.
  if (out.size() > static_cast<std::size_t>(capacity - 1)) out.resize(capacity - 1);
  return 0;
}

// Shared by number and digit lists; single_digits makes every digit a value.
int parse_list(std::string_view text, int count, bool repeat, int* values, int max_digits,
               bool single_digits) {
  int given = 0;
  int sign = 1;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (is_blank(c) || c == ',' || c == '/') {
      ++i;
    } else if (c == '-') {
      // Each minus flips the sign until the next value takes it: "- 5" is -5 and "--5" is 5.
      sign = -sign;
      ++i;
    } else if (is_digit(c)) {
      // Five digits can exceed 16 bits, and the cast below wraps them: 40000 is stored as -25536.
      int value = 0;
      int digits = 0;
      while (i < text.size() && is_digit(text[i])) {
        if (++digits > max_digits) return -1;
        value = value * 10 + (text[i] - '0');
        ++i;
        // Leaves after one digit, so "123" becomes the values 1, 2 and 3.
        if (single_digits) break;
      }
      // Stored as a signed 16-bit value, as the file format always did.
      value = static_cast<short>(static_cast<unsigned short>(sign * value));
      sign = 1;
      // Values beyond count are dropped but must still parse.
      if (given < count) values[given++] = value;
    } else {
      return -1;
    }
  }
  // With count 4, "10/20" becomes 10, 20, 20, 20 with repeat and 10, 20, 0, 0 without. An empty
  // list gives zeros either way.
  for (int k = given; k < count; ++k) values[k] = (repeat && given > 0) ? values[given - 1] : 0;
  return 0;
}

}  // namespace

int parse_number_list(std::string_view text, int count, bool repeat, int* values, int max_digits) {
  return parse_list(text, count, repeat, values, max_digits, false);
}

int parse_digit_list(std::string_view text, int count, int* values) {
  return parse_list(text, count, true, values, 1, true);
}

int parse_field(int line, std::string_view text, Description& d) {
  if (line < 1 || line > kFieldCount) return -1;
  const FieldRow& row = kFieldRows[line - 1];
  switch (row.type) {
    case ParseType::text:
      d.strings[line].assign(text.substr(0, row.capacity - 1));
      return 0;
    case ParseType::command:
      // The name is only recorded here, and the command is left empty; no file is opened.
      if (line == kInit && text.substr(0, 8) == "#include") {
        std::string_view name = text.substr(8);
        while (!name.empty() && is_blank(name.front())) name.remove_prefix(1);
        d.init_is_include = true;
        d.include_name.assign(name.substr(0, row.capacity - 1));
        d.strings[line].clear();
        return 0;
      }
      // A plain command must clear the include that an earlier parse of this field may have left
      // in d.
      if (line == kInit) {
        d.init_is_include = false;
        d.include_name.clear();
      }
      return parse_command(text, row.capacity, d.strings[line]);
    case ParseType::numbers:
      // The capacity counts two bytes per value: 4 gives two values, 14 gives seven. The largest,
      // 20, just fills the ten ints of a list.
      return parse_number_list(text, row.capacity / 2, row.repeat, d.values[line].data());
    case ParseType::digits:
      return parse_digit_list(text, row.capacity / 2, d.values[line].data());
  }
  return -1;
}

void derive_values(Description& d) {
  // Scales are percentages, and 0 counts as 100.
  int xs = d.values[kScale][0] != 0 ? d.values[kScale][0] : 100;
  int ys = d.values[kScale][1] != 0 ? d.values[kScale][1] : 100;
  int scale[2] = {xs, ys};
  for (int axis = 0; axis < 2; ++axis) {
    // Multiplying first keeps the fraction until the end: 333 at 50 percent gives 166. Two 16-bit
    // values multiplied still fit a 32-bit int.
    d.clip[axis] = d.values[kClipLimits][axis] * scale[axis] / 100;
    d.image[axis] = d.values[kImageArea][axis] * scale[axis] / 100;
    d.origin[axis] = d.values[kOrigin][axis] * scale[axis] / 100;
    // The cell comes from the scaled image, which must be set first. An image of 1000 with a grid
    // of 80 gives 12.5, rounded to 13.
    int grid = d.values[kCharGrid][axis];
    // A grid of 0 would divide by zero; such a plotter gets no text cell.
    d.cell[axis] = grid != 0 ? static_cast<int>(static_cast<double>(d.image[axis]) / grid + 0.5) : 0;
  }
}

int check_templates(const Description& d) {
  struct Use {
    Field field;
    TemplateArgs args;
  };
  int kind = d.kind();
  bool polygons = kind == 4 || (d.flags() & kPolygonCircles) != 0;
  bool stroke_text = (d.flags() & kStrokeText) != 0;
  // Kind 2 fills the most entries, ten with its four shades. The lambda below does not check
  // bounds, so enlarge the array before adding more than two there.
  Use uses[12];
  int n = 0;
  auto use = [&](Field f, int ints, int strings) { uses[n++] = {f, {ints, strings}}; };
  switch (kind) {
    case 1:
      use(kMove, 2, 0);
      if (!polygons) use(kCircle, 1, 0);
      use(kBoxFill, 2, 0);
      use(kWedge, 3, 0);
      if (!stroke_text) use(kText, 0, 1);
      use(kPenSelect, 1, 0);
      use(kLineWidth, 1, 0);
      break;
    case 2:
      use(kEndPlot, 1, 0);
      use(kMove, 3, 0);
      if (!polygons) use(kCircle, 4, 0);
      use(kBoxFill, 2, 0);
      if (!stroke_text) use(kText, 0, 1);
      use(kLineWidth, 1, 0);
      // With the hatch flag set, the shade templates are left unchecked.
      if ((d.flags() & kHatchFill) == 0)
        for (int f = kShade0; f <= kShade3; ++f) use(static_cast<Field>(f), 5, 0);
      break;
    case 3:
      use(kMove, 2, 0);
      if (!polygons) use(kCircle, 3, 0);
      if (!stroke_text) use(kText, 0, 1);
      use(kPenSelect, 1, 0);
      break;
    case 4:
      break;
    case 5:
      use(kEndPlot, 1, 0);
      use(kMove, 2, 0);
      if (!polygons) use(kCircle, 3, 0);
      use(kPenSelect, 1, 0);
      use(kLineWidth, 1, 0);
      break;
    default:
      return -1;
  }
  for (int k = 0; k < n; ++k)
    if (check_template(d.strings[uses[k].field], uses[k].args) != 0) return -1;
  return 0;
}

int read_description(ByteSource& in, Description& d) {
  // Clears everything, dot_size included, so command-line overrides must be applied after this
  // call.
  d = Description{};
  bool ended = false;
  // Must be settled before the first byte is taken, since the source looks only at unread data.
  const unsigned char line_end = in.holds_carriage_return() ? '\r' : '\n';
  bool header_exact = false;
  std::string line;
  for (int field = 1; field <= kFieldCount; ++field) {
    int rc = read_field_line(in, ended, line_end, line);
    if (rc != 0) return rc;
    if (parse_field(field, line, d) != 0) return kDescriptionInvalid;
    // The header must be exact: a longer line is no header even though the
    // field keeps only its first bytes.
    if (field == kHeader) header_exact = line == kHeaderText;
  }
  // Tested after all lines are read, so a short file with a wrong header reports
  // kDescriptionTruncated.
  if (!header_exact) return kDescriptionInvalid;
  if (check_templates(d) != 0) return kDescriptionInvalid;
  derive_values(d);
  return 0;
}

}  // namespace vectik
