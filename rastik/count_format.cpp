#include "rastik/count_format.h"

#include <cstdio>
#include <cstring>

namespace rastik {

namespace {

bool is_digit(uint8_t b) { return b >= '0' && b <= '9'; }

// One field starting after its "%": the end of the field (one past the
// conversion letter), or 0 when it is not an allowed integer field.
// `clean` gets the field rewritten for an int argument.
size_t scan_field(const uint8_t* t, size_t n, size_t i, std::string* clean) {
  std::string f = "%";
  while (i < n && std::strchr("-+ #0", t[i]) && t[i] != 0) f += char(t[i++]);
  int digits = 0;
  while (i < n && is_digit(t[i])) {
    if (++digits > 3) return 0;  // widths past 999 can only be a mistake
    f += char(t[i++]);
  }
  if (i < n && t[i] == '.') {
    f += char(t[i++]);
    digits = 0;
    while (i < n && is_digit(t[i])) {
      if (++digits > 3) return 0;
      f += char(t[i++]);
    }
  }
  // Length letters are dropped: the value is always passed as an int.
  while (i < n && (t[i] == 'h' || t[i] == 'l' || t[i] == 'L')) ++i;
  if (i >= n || t[i] == 0 || !std::strchr("diuxXoc", t[i])) return 0;
  f += char(t[i++]);
  *clean = f;
  return i;
}

size_t text_length(const uint8_t* text, size_t size) {
  const void* z = std::memchr(text, 0, size);
  return z ? static_cast<size_t>(static_cast<const uint8_t*>(z) - text) : size;
}

}  // namespace

bool is_safe_count_format(const uint8_t* text, size_t size) {
  size_t n = text_length(text, size);
  int fields = 0;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < n && text[i + 1] == '%') {
      ++i;
      continue;
    }
    std::string clean;
    size_t end = scan_field(text, n, i + 1, &clean);
    if (end == 0 || ++fields > 1) return false;
    i = end - 1;
  }
  return true;
}

std::string format_count(const uint8_t* text, size_t size, long value, size_t limit) {
  size_t n = text_length(text, size);
  std::string out;
  for (size_t i = 0; i < n && out.size() < limit; ++i) {
    if (text[i] != '%') {
      out += char(text[i]);
      continue;
    }
    if (i + 1 < n && text[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::string clean;
    size_t end = scan_field(text, n, i + 1, &clean);
    if (end == 0) break;  // not reached for a checked text
    char buffer[1100];
    int got = std::snprintf(buffer, sizeof buffer, clean.c_str(), static_cast<int>(value));
    if (got > 0) out.append(buffer, std::strlen(buffer));
    i = end - 1;
  }
  if (out.size() > limit) out.resize(limit);
  // The result goes out up to its first zero byte ("%c" of 0 ends it).
  size_t z = out.find('\0');
  if (z != std::string::npos) out.resize(z);
  return out;
}

}  // namespace rastik
