/*
 * Turns the text of an option's value into the bytes stored for it, and reads entries back out of
 * stored lists. parse_value picks the layout by type and bounds it by the space and the maximum;
 * the helpers parse, write and count. Successful results are the number of bytes stored, count
 * bytes and terminating zeros included. Values are written as they are parsed, so after a failure
 * the destination may be partly filled.
 */
#include "graphcore/values.h"

#include <cstring>

namespace graphcore {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Parses one unsigned number at text[i]: two hex digits and "H", or
// decimal digits of which at most max_significant count (leading zeros do
// not). Advances i; false when no number stands there or it is too long.
bool parse_number(std::string_view text, std::size_t& i, int max_significant, long& value) {
  // Hex is tried first because 10H also starts with decimal digits: it gives 16, not 10. Exactly
  // two hex digits are taken, so 5H reads as 5 and the callers then reject the H.
  if (i + 2 < text.size() && (text[i + 2] == 'H' || text[i + 2] == 'h')) {
    int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    value = hi * 16 + lo;
    i += 3;
    return true;
  }
  if (i >= text.size() || !is_digit(text[i])) return false;
  value = 0;
  int significant = 0;
  while (i < text.size() && is_digit(text[i])) {
    // Zeros count only once a nonzero digit has come, so 0007 has one significant digit. The limit
    // also keeps value far from overflow.
    if (value != 0 || text[i] != '0') {
      if (++significant > max_significant) return false;
    }
    value = value * 10 + (text[i] - '0');
    ++i;
  }
  return true;
}

bool is_separator(char c) { return c == ',' || c == '/'; }

// Byte lists (plain, fixed and tenths): the values into out, at most limit.
// Returns the count, or kInvalidValue.
int parse_bytes(std::string_view text, bool tenths, std::uint8_t* out, int limit) {
  int count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\'' || c == '"') {
      std::size_t close = text.find(c, i + 1);
      if (close == std::string_view::npos) return kInvalidValue;
      // A double-quoted string takes one byte more for its closing zero; a single-quoted one
      // stores just its characters. The room is checked for the whole string before any of it is
      // copied.
      int n = static_cast<int>(close - i - 1) + (c == '"' ? 1 : 0);
      if (count + n > limit) return kInvalidValue;
      for (std::size_t k = i + 1; k < close; ++k) {
        auto b = static_cast<std::uint8_t>(text[k]);
        out[count++] = tenths ? static_cast<std::uint8_t>(b / 10) : b;
      }
      if (c == '"') out[count++] = 0;
      i = close + 1;
    } else {
      long value = 0;
      if (!parse_number(text, i, 4, value)) return kInvalidValue;
      // Tenths are cut down and held at 255: 1234 gives 123 and 9999 gives 255. Plain bytes above
      // 255 are refused instead.
      if (tenths) {
        value /= 10;
        if (value > 255) value = 255;
      } else if (value > 255) {
        return kInvalidValue;
      }
      if (count + 1 > limit) return kInvalidValue;
      out[count++] = static_cast<std::uint8_t>(value);
    }
    if (i == text.size()) break;
    // A separator must be followed by another value, so "1,2," is invalid, while an empty text is
    // a list of no values.
    if (!is_separator(text[i]) || i + 1 == text.size()) return kInvalidValue;
    ++i;
  }
  return count;
}

int parse_words(std::string_view text, std::uint8_t* out, int limit) {
  int count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
      negative = text[i] == '-';
      ++i;
    }
    long value = 0;
    // The limit applies before the sign, so the range is -32767 to 32767.
    if (!parse_number(text, i, 6, value) || value > 32767) return kInvalidValue;
    if (count + 1 > limit) return kInvalidValue;
    auto word = static_cast<std::uint16_t>(negative ? -value : value);
    // Low byte first, whatever the machine's byte order: -2 is stored as FE FF.
    out[2 * count] = static_cast<std::uint8_t>(word & 0xFF);
    out[2 * count + 1] = static_cast<std::uint8_t>(word >> 8);
    ++count;
    if (i == text.size()) break;
    if (!is_separator(text[i]) || i + 1 == text.size()) return kInvalidValue;
    ++i;
  }
  return count;
}

std::string_view strip_quotes(std::string_view text) {
  // The length test keeps a lone quote from serving as both opening and closing mark.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
      text.back() == text.front()) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Completes a list whose values already stand from dest[1] on. A negative count passes through as
// the error; otherwise the result includes the count byte.
int counted(int count, std::uint8_t* dest, int minimum) {
  if (count < 0) return count;
  if (count < minimum) return kTooFewValues;
  dest[0] = static_cast<std::uint8_t>(count);
  return count + 1;
}

}  // namespace

int parse_value(ValueType type, std::string_view text, std::uint8_t* dest, int minimum,
                int maximum, int space) {
  if (space < 0) space = 0;
  // The most values the space and the maximum allow.
  auto limit_of = [&](int room) { return maximum > 0 && maximum < room ? maximum : room; };
  switch (type) {
    case ValueType::flag:
      return text.empty() ? 0 : kInvalidValue;
    case ValueType::byte_list:
    case ValueType::tenths_list: {
      if (space < 1) return kInvalidValue;
      // One byte goes to the count, which itself can hold no more than 255.
      int room = space - 1 < 255 ? space - 1 : 255;
      int count = parse_bytes(text, type == ValueType::tenths_list, dest + 1, limit_of(room));
      return counted(count, dest, minimum);
    }
    case ValueType::fixed_byte_list: {
      int count = parse_bytes(text, false, dest, limit_of(space));
      if (count < 0) return count;
      return count < minimum ? kTooFewValues : count;
    }
    case ValueType::word_list: {
      int count = parse_words(text, dest, limit_of(space / 2));
      if (count < 0) return count;
      return count < minimum ? kTooFewValues : 2 * count;
    }
    case ValueType::digit_list: {
      if (space < 1) return kInvalidValue;
      int room = space - 1 < 255 ? space - 1 : 255;
      int limit = limit_of(room);
      int count = 0;
      // Each character is a value of its own, without separators: "120" is stored as 3, 1, 2, 0
      // and returns 4.
      for (char c : text) {
        if (!is_digit(c) || count + 1 > limit) return kInvalidValue;
        dest[1 + count++] = static_cast<std::uint8_t>(c - '0');
      }
      return counted(count, dest, minimum);
    }
    case ValueType::text: {
      std::string_view body = strip_quotes(text);
      int length = static_cast<int>(body.size());
      // The maximum applies to the characters alone, but the space must hold the terminating zero
      // too.
      if ((maximum > 0 && length > maximum) || length + 1 > space) return kInvalidValue;
      if (length < minimum) return kTooFewValues;
      if (length > 0) std::memcpy(dest, body.data(), body.size());
      dest[length] = 0;
      return length + 1;
    }
    case ValueType::name_list: {
      std::string_view body = strip_quotes(text);
      if (body.size() > 256) return kInvalidValue;
      // Names follow the count byte, each closed by a zero: "ab, c" is stored as 2, a, b, 0, c, 0
      // and returns 6. An empty text still makes one empty name.
      int names = 0, total = 0, at = 1;
      std::size_t start = 0;
      while (true) {
        std::size_t comma = body.find(',', start);
        std::string_view name =
            trim(body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // Minimum and maximum are compared with this sum of trimmed name lengths, not with the
        // number of names.
        total += static_cast<int>(name.size());
        if (at + static_cast<int>(name.size()) + 1 > space || names == 255) return kInvalidValue;
        if (!name.empty()) std::memcpy(dest + at, name.data(), name.size());
        at += static_cast<int>(name.size());
        dest[at++] = 0;
        ++names;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
      if (maximum > 0 && total > maximum) return kInvalidValue;
      if (total < minimum) return kTooFewValues;
      dest[0] = static_cast<std::uint8_t>(names);
      return at;
    }
  }
  return kInvalidValue;
}

// Finds entry n, counted from 0, by walking the zeros from the first name. The result points into
// stored and is valid only as long as those bytes are. An empty result means either an empty name
// or no such entry.
std::string_view name_list_entry(const std::uint8_t* stored, int stored_size, int n) {
  if (stored == nullptr || stored_size < 1 || n < 0 || n >= stored[0]) return {};
  int at = 1;
  for (int k = 0; at < stored_size; ++k) {
    int end = at;
    while (end < stored_size && stored[end] != 0) ++end;
    if (k == n) return std::string_view(reinterpret_cast<const char*>(stored + at), static_cast<std::size_t>(end - at));
    at = end + 1;
  }
  return {};
}

// Joins the low and high byte and restores the sign: FE FF gives -2. The caller must keep n within
// the stored words, as no size is passed.
std::int16_t word_list_entry(const std::uint8_t* stored, int n) {
  auto word = static_cast<std::uint16_t>(stored[2 * n] | (stored[2 * n + 1] << 8));
  return static_cast<std::int16_t>(word);
}

}  // namespace graphcore
