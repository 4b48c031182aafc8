#include "vectik/command_format.h"

#include <cstdio>

namespace vectik {
namespace {

struct Conversion {
  std::size_t length = 0;  // bytes of the template it spans, "%" included
  char type = 0;           // 0 when malformed; '%' for "%%"
  char spec[24] = {};      // the conversion rebuilt for snprintf
  std::size_t spec_length = 0;
  int precision = -1;
  void add(char c) {
    if (spec_length + 1 < sizeof spec) spec[spec_length++] = c;
  }
};

bool is_flag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_int_type(char c) {
  return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o' || c == 'c';
}

// Parses the conversion starting at format[at] == '%'.
Conversion parse_conversion(std::string_view format, std::size_t at) {
  Conversion conv;
  std::size_t i = at + 1;
  if (i < format.size() && format[i] == '%') {
    conv.length = 2;
    conv.type = '%';
    return conv;
  }
  conv.add('%');
  while (i < format.size() && is_flag(format[i]) && conv.spec_length < 6) conv.add(format[i++]);
  int digits = 0;
  while (i < format.size() && is_digit(format[i])) {
    if (++digits > 3) return conv;
    conv.add(format[i++]);
  }
  if (i < format.size() && format[i] == '.') {
    conv.add(format[i++]);
    int value = 0;
    digits = 0;
    while (i < format.size() && is_digit(format[i])) {
      if (++digits > 3) return conv;
      value = value * 10 + (format[i] - '0');
      conv.add(format[i++]);
    }
    conv.precision = value;
  }
  if (i >= format.size()) return conv;
  char type = format[i];
  if (!is_int_type(type) && type != 's') return conv;
  conv.add(type);
  conv.type = type;
  conv.length = i + 1 - at;
  return conv;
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
      if (++strings > args.max_strings) return -1;
    } else if (conv.type != '%') {
      if (++ints > args.max_ints) return -1;
    }
    i += conv.length;
  }
  return 0;
}

void expand_template(std::string_view format, std::span<const int> ints,
                     std::span<const std::string_view> strings, std::string& out) {
  std::size_t next_int = 0;
  std::size_t next_string = 0;
  std::size_t start = out.size();
  for (std::size_t i = 0; i < format.size();) {
    char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    Conversion conv = parse_conversion(format, i);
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
    char buffer[1100];
    int n = 0;
    if (conv.type == 's') {
      std::string_view text = next_string < strings.size() ? strings[next_string++] : std::string_view();
      // The field's text ends at a zero byte, as the old strings did.
      std::size_t zero = text.find('\0');
      if (zero != std::string_view::npos) text = text.substr(0, zero);
      if (conv.precision >= 0 && text.size() > static_cast<std::size_t>(conv.precision))
        text = text.substr(0, conv.precision);
      // Width padding comes from snprintf on the (bounded) text.
      std::string spec(conv.spec, conv.spec_length);
      std::size_t dot = spec.find('.');
      if (dot != std::string::npos) spec = spec.substr(0, dot) + "s";
      std::string owned(text);
      if (spec == "%s") {
        out += owned;
        continue;
      }
      n = std::snprintf(buffer, sizeof buffer, spec.c_str(), owned.c_str());
      if (n < 0) continue;
      if (static_cast<std::size_t>(n) >= sizeof buffer) {
        // Padding wider than the buffer: the text itself is never cut.
        std::size_t pad = static_cast<std::size_t>(n) - owned.size();
        if (spec.find('-') != std::string::npos) out += owned + std::string(pad, ' ');
        else out += std::string(pad, ' ') + owned;
        continue;
      }
    } else {
      int value = next_int < ints.size() ? ints[next_int++] : 0;
      if (conv.type == 'u' || conv.type == 'x' || conv.type == 'X' || conv.type == 'o') {
        // Commands were written with 16-bit integers.
        unsigned word = static_cast<unsigned>(value) & 0xFFFFu;
        n = std::snprintf(buffer, sizeof buffer, conv.spec, word);
      } else if (conv.type == 'c') {
        n = std::snprintf(buffer, sizeof buffer, conv.spec, value & 0xFF);
      } else {
        n = std::snprintf(buffer, sizeof buffer, conv.spec, value);
      }
      if (n < 0) continue;
    }
    std::size_t len = static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n) : sizeof buffer - 1;
    out.append(buffer, len);
  }
  std::size_t zero = out.find('\0', start);
  if (zero != std::string::npos) out.resize(zero);
}

}  // namespace vectik
