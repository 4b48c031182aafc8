/*
 * Checks and expands plotter command templates written with printf-like conversions.
 * check_template and expand_template step through a template with the same loop and the same
 * parser, so both agree on where each conversion begins and ends. Integers go to snprintf through
 * a rebuilt format, while strings are cut and padded by hand. No state is kept between calls.
 */
#include "vectik/command_format.h"

#include <cstdio>

namespace vectik {
namespace {

struct Conversion {
  std::size_t length = 0;  // bytes of the template it spans, "%" included
  char type = 0;           // 0 when malformed; '%' for "%%"
  bool left = false;       // flags
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  // -1 means not given; -2 marks a number of more than three digits, and such a conversion keeps
  // type 0.
  int width = -1;
  int precision = -1;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_int_type(char c) {
  return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o' || c == 'c';
}

// A number of at most three digits at format[i]; -2 when longer.
int read_number(std::string_view format, std::size_t& i) {
  // Starting at -1 lets the caller tell a missing number from a written 0.
  int value = -1;
  int digits = 0;
  while (i < format.size() && is_digit(format[i])) {
    if (++digits > 3) return -2;
    value = (value < 0 ? 0 : value * 10) + (format[i] - '0');
    ++i;
  }
  return value;
}

// Parses the conversion starting at format[at] == '%'.
Conversion parse_conversion(std::string_view format, std::size_t at) {
  Conversion conv;
  std::size_t i = at + 1;
  // Only a directly following percent sign counts; "%5%" falls through to the type test and is
  // malformed.
  if (i < format.size() && format[i] == '%') {
    conv.length = 2;
    conv.type = '%';
    return conv;
  }
  // Flags may come in any order and may repeat. Leading zeros are used up here, so "%007d" gives
  // the zero flag and width 7.
  for (; i < format.size(); ++i) {
    char c = format[i];
    if (c == '-') conv.left = true;
    else if (c == '+') conv.plus = true;
    else if (c == ' ') conv.space = true;
    else if (c == '#') conv.alternate = true;
    else if (c == '0') conv.zero = true;
    else break;
  }
  conv.width = read_number(format, i);
  if (conv.width == -2) return conv;
  if (i < format.size() && format[i] == '.') {
    ++i;
    conv.precision = read_number(format, i);
    if (conv.precision == -2) return conv;
    // A dot without digits means precision 0, as in printf, so "%.s" prints nothing of its string.
    if (conv.precision < 0) conv.precision = 0;
  }
  if (i >= format.size()) return conv;
  char type = format[i];
  if (!is_int_type(type) && type != 's') return conv;
  conv.type = type;
  // Set only on success: "%-5d" at position 0 leaves i at 3 and gives length 4.
  conv.length = i + 1 - at;
  return conv;
}

// The conversion rebuilt for snprintf with only the flags that are defined
// for its type, so that no template can reach undefined behaviour.
void build_conversion_format(const Conversion& conv, char* out_format, std::size_t size) {
  std::size_t n = 0;
  auto add = [&](char c) {
    // Keeps one byte for the terminator. The longest result, such as "%-+ 0999.999d", has 13
    // characters and fits the caller's 32 bytes.
    if (n + 1 < size) out_format[n++] = c;
  };
  bool numeric = conv.type != 'c' && conv.type != 's';
  bool is_signed = conv.type == 'd' || conv.type == 'i';
  bool octal_hex = conv.type == 'x' || conv.type == 'X' || conv.type == 'o';
  add('%');
  if (conv.left) add('-');
  if (conv.plus && is_signed) add('+');
  if (conv.space && is_signed) add(' ');
  if (conv.alternate && octal_hex) add('#');
  if (conv.zero && numeric) add('0');
  if (conv.width >= 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", conv.width);
    for (const char* p = digits; *p != 0; ++p) add(*p);
  }
  // A precision is undefined for c, so it is dropped there.
  if (conv.precision >= 0 && numeric) {
    char digits[16];
    std::snprintf(digits, sizeof digits, ".%d", conv.precision);
    for (const char* p = digits; *p != 0; ++p) add(*p);
  }
  add(conv.type);
  out_format[n] = 0;
}

}  // namespace

int check_template(std::string_view format, TemplateArgs args) {
  int ints = 0;
  int strings = 0;
  for (std::size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      ++i;
      continue;
    }
    Conversion conv = parse_conversion(format, i);
    if (conv.type == 0) return -1;
    if (conv.type == 's') {
      // Counting before comparing makes a limit of 0 reject the first string conversion.
      if (++strings > args.max_strings) return -1;
    } else if (conv.type != '%') {
      if (++ints > args.max_ints) return -1;
    }
    // An accepted conversion spans at least two bytes, so the loop moves on.
    i += conv.length;
  }
  return 0;
}

void expand_template(std::string_view format, std::span<const int> ints,
                     std::span<const std::string_view> strings, std::string& out) {
  std::size_t next_int = 0;
  std::size_t next_string = 0;
  // Remembers where this call's output begins, so that the cut at a zero byte leaves earlier
  // content of out alone.
  std::size_t start = out.size();
  for (std::size_t i = 0; i < format.size();) {
    char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    Conversion conv = parse_conversion(format, i);
    // Only the percent sign is copied; the scan resumes right behind it, and the following
    // characters are handled as ordinary template text.
    if (conv.type == 0) {
      out += c;
      ++i;
      continue;
    }
    i += conv.length;
    if (conv.type == '%') {
      out += '%';
      continue;
    }
    if (conv.type == 's') {
      std::string_view text = next_string < strings.size() ? strings[next_string++] : std::string_view();
      // The text ends at a zero byte, as the old strings did.
      std::size_t zero = text.find('\0');
      if (zero != std::string_view::npos) text = text.substr(0, zero);
      if (conv.precision >= 0 && text.size() > static_cast<std::size_t>(conv.precision))
        text = text.substr(0, conv.precision);
      // "%6.3s" with "abcdef" keeps "abc" and adds three blanks in front, or behind it with the
      // "-" flag.
      std::size_t pad = conv.width > 0 && text.size() < static_cast<std::size_t>(conv.width)
                            ? static_cast<std::size_t>(conv.width) - text.size()
                            : 0;
      if (!conv.left) out.append(pad, ' ');
      out.append(text);
      if (conv.left) out.append(pad, ' ');
      continue;
    }
    int value = next_int < ints.size() ? ints[next_int++] : 0;
    char conversion[32];
    build_conversion_format(conv, conversion, sizeof conversion);
    // Width and precision stop at 999, so even with a sign or "0x" the result is at most 1001
    // characters.
    char buffer[1024];
    int n = 0;
    // With %u, -1 prints as 65535 and 70000 as 4464; d and i keep the full int.
    if (conv.type == 'u' || conv.type == 'x' || conv.type == 'X' || conv.type == 'o') {
      // Commands were written with 16-bit integers.
      n = std::snprintf(buffer, sizeof buffer, conversion, static_cast<unsigned>(value) & 0xFFFFu);
    } else if (conv.type == 'c') {
      n = std::snprintf(buffer, sizeof buffer, conversion, value & 0xFF);
    } else {
      n = std::snprintf(buffer, sizeof buffer, conversion, value);
    }
    if (n < 0) continue;
    // snprintf returns the length it wanted to write, so it is limited to what the buffer can
    // hold.
    std::size_t length = static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n)
                                                                     : sizeof buffer - 1;
    out.append(buffer, length);
  }
  std::size_t zero = out.find('\0', start);
  if (zero != std::string::npos) out.resize(zero);
}

}  // namespace vectik
