/*
 * Turns command-line arguments into Options and later lays them over a plotter description.
 * parse_arguments sorts file names from options and lets parse_option record each one; pen map,
 * pen widths and symbol sizes stay mostly as text until apply_to_description parses them with the
 * description's own list parsers. That second step needs a description already read, because
 * reading resets it and the pen count comes from it. Errors print one message and return a nonzero
 * code.
 */
#include "vectik/options.h"

#include <cstdio>

namespace vectik {
namespace {

constexpr int kBadValueCode = 66;
constexpr int kInvalidOptionCode = 5;
constexpr int kPenMapCode = 6;
constexpr int kFigsizeCode = 7;
constexpr int kThicknessCode = 8;
constexpr int kNoSuchPenCode = 9;


// Returns the code it is given, so that a caller can report and leave in one statement.
int bad_value(graphcore::TextSink& console, const std::string& value, const char* name, int code) {
  graphcore::print(console, "Bad value \"%s\" for '%s' option\n", value.c_str(), name);
  return code;
}

// Empty text is refused, and so is a sign: option numbers cannot be negative.
bool all_digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The value of an all-digit text, limited so that it cannot overflow.
int digits_value(const std::string& text) {
  long v = 0;
  for (char c : text) {
    v = v * 10 + (c - '0');
    // Once at the limit the value stays there: "99999999" gives 1000000.
    if (v > 1000000) v = 1000000;
  }
  return static_cast<int>(v);
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The position of a letter is its index in symbol_sizes and in the size list. Case matters here: O
// and o are different shapes.
constexpr char kShapeLetters[] = ".OSTodp";

// Takes three forms: "_8/10" keeps a literal list, "120" sets the size for all shapes, and "O150"
// sets one shape. Each sets its own flag, and clashes are found only in apply_to_description.
int parse_figure_size(const std::string& value, Options& o, graphcore::TextSink& console) {
  if (value.empty()) return 0;
  if (value[0] == '_') {
    o.figure_sizes = value.substr(1);
    o.figure_flags |= kFigLiteral;
    return 0;
  }
  if (all_digits(value)) {
    o.all_size = digits_value(value);
    o.figure_flags |= kFigAllSize;
    return 0;
  }
  for (int k = 0; k < 7; ++k) {
    if (value[0] != kShapeLetters[k]) continue;
    std::string digits = value.substr(1);
    if (digits.empty()) return 0;  // no value: nothing changes
    // Leaves the loop for the error message below.
    if (!all_digits(digits)) break;
    o.symbol_sizes[k] = digits_value(digits);
    o.figure_flags |= kFigPerShape;
    return 0;
  }
  return bad_value(console, value, "Symbolsize", kBadValueCode);
}

int parse_resize(const std::string& value, Options& o, graphcore::TextSink& console) {
  if (value.empty()) return 0;
  char which = upper(value[0]);
  std::string digits = value;
  if (which == 'Y' || which == 'X' || which == 'T') digits = value.substr(1);
  else which = 0;
  if (digits.empty()) return 0;
  if (!all_digits(digits)) return bad_value(console, value, "Resize", kBadValueCode);
  int percent = digits_value(digits);
  // A bare number sets both directions but not the text: "50" changes height and width, "T50" only
  // the text.
  if (which == 0 || which == 'Y') o.vertical_percent = percent;
  if (which == 0 || which == 'X') o.horizontal_percent = percent;
  if (which == 'T') o.text_percent = percent;
  return 0;
}

}  // namespace

int parse_option(const std::string& argument, Options& o, graphcore::TextSink& console) {
  if (argument.size() < 2) return 0;  // a bare "/" says nothing
  // Only the option letter is folded to upper case; the value keeps its case for file names and
  // shape letters.
  char letter = upper(argument[1]);
  std::string value = argument.substr(2);
  // For switches that take no value: "/Nx" is an error, not a nologo with something ignored.
  auto flag = [&](bool& field, const char* name) {
    if (!value.empty()) return bad_value(console, value, name, kBadValueCode);
    field = true;
    return 0;
  };
  switch (letter) {
    case 'A':
    case 'D':
      // An empty value leaves the setting as it was, here and in the other options that store
      // text.
      if (!value.empty()) o.device_name = value;
      return 0;
    case 'C':
      if (value.empty()) return 0;
      if (!all_digits(value)) return bad_value(console, value, "Copies", kBadValueCode);
      o.copies = digits_value(value);
      return 0;
    case 'F':
    case 'S':
      return parse_figure_size(value, o, console);
    case 'G':
      if (value.empty()) return 0;
      // Comparing whole strings refuses "01" and makes the single-digit conversion below exact.
      if (value != "0" && value != "1" && value != "2")
        return bad_value(console, value, "Gdlfile type", kBadValueCode);
      o.graph_format = value[0] - '0';
      return 0;
    case 'I':
      if (!value.empty()) o.inject_name = value;
      return 0;
    case 'N':
      return flag(o.nologo, "nologo");
    case 'O':
      if (!value.empty()) o.output_name = value;
      return 0;
    case 'P':
      if (!value.empty()) o.pen_map = value;
      return 0;
    case 'R':
    case '%':
      return parse_resize(value, o, console);
    case 'T':
      if (!value.empty()) o.thickness = value;
      return 0;
    case 'X':
      return flag(o.xtra, "Xtra");
    case '&':
      return flag(o.debug, "Debug");
    case '*':
      if (value.empty()) {
        o.dot_size = -1;
        return 0;
      }
      if (!all_digits(value)) return bad_value(console, value, "Dotsize", kBadValueCode);
      o.dot_size = digits_value(value);
      return 0;
    case '+':
      o.eject_before = true;
      return 0;
    case '-':
      o.no_eject = true;
      return 0;
    default:
      graphcore::print(console, "Invalid option: '%c'\n", letter);
      return kInvalidOptionCode;
  }
}

int parse_arguments(const std::vector<std::string>& arguments, Options& o,
                    graphcore::TextSink& console) {
  for (const std::string& argument : arguments) {
    if (!argument.empty() && argument[0] == '/') {
      int rc = parse_option(argument, o, console);
      // Stops at the first bad option; those before it have already been stored in o.
      if (rc != 0) return rc;
    } else {
      o.files.push_back(argument);
    }
  }
  return 0;
}

int apply_to_description(const Options& o, Description& d, graphcore::TextSink& console) {
  if (!o.pen_map.empty()) {
    if (parse_digit_list(o.pen_map, 10, d.values[kPenMap].data()) != 0)
      return bad_value(console, o.pen_map, "Penmap", kPenMapCode);
    for (int k = 0; k < 9; ++k) {
      int pen = d.values[kPenMap][k];
      // The last digit repeats, so "127" also puts pen 7 in the later places and fails on a
      // plotter with six pens.
      if (pen > d.pen_count()) {
        char name[40];
        std::snprintf(name, sizeof name, "Penmap (no pen #%d)", pen);
        return bad_value(console, o.pen_map, name, kNoSuchPenCode);
      }
    }
  }
  std::string sizes = o.figure_sizes;
  bool numeric = (o.figure_flags & (kFigAllSize | kFigPerShape)) != 0;
  // A literal list and numeric sizes cannot be merged, so giving both is an error whatever their
  // order.
  if ((o.figure_flags & kFigLiteral) != 0 && numeric)
    return bad_value(console, o.figure_sizes, "Conflicting Figsize", kFigsizeCode);
  if (numeric) {
    sizes.clear();
    for (int k = 0; k < 7; ++k) {
      // A shape without its own size, or with size 0, takes the common one.
      int size = o.symbol_sizes[k] != 0 ? o.symbol_sizes[k] : o.all_size;
      char item[16];
      // The list holds tenths of the option's value: 100 becomes 10 and 125 becomes 12. Sizes from
      // 10000 up give four digits, which the three-digit limit below refuses.
      std::snprintf(item, sizeof item, "%d/", size / 10);
      sizes += item;
    }
  }
  // Without a size option the description's own list stays in force.
  if ((o.figure_flags & kFigLiteral) != 0 || numeric) {
    if (parse_number_list(sizes, 7, true, d.values[kSymbolSizes].data(), 3) != 0)
      return bad_value(console, sizes, "Figsize", kFigsizeCode);
  }
  if (!o.thickness.empty()) {
    if (parse_digit_list(o.thickness, 10, d.values[kPenWidths].data()) != 0)
      return bad_value(console, o.thickness, "Thickness", kThicknessCode);
  }
  // Copied even without a "*" option. Nothing changed in this function feeds derive_values, so the
  // derived geometry remains valid.
  d.dot_size = o.dot_size;
  return 0;
}

}  // namespace vectik
