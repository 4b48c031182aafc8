/*
 * Cuts the command line into tokens and checks and converts number text. A read skips blanks, then
 * takes a quoted string, a delimiter or a run of other characters, and leaves the cursor just past
 * it. The token buffer is shared: each fresh read overwrites it, so a caller that needs the text
 * longer must copy it. An empty token means the line is used up.
 */
#include "korex/interp/tokenizer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace korex {

namespace {
constexpr std::string_view kStandardSet = " \\\"'`~:;,<>/?!@|#$%^&*()-+=[]{}";
// With this set "1e-5" is one token, where the standard set gives "1e", "-" and "5"; "3-2" also
// stays whole.
constexpr std::string_view kNumericSet = " \\\"'`~:;,<>/?!@|#$%^&*()=[]{}";
constexpr std::string_view kFileNameSet = " \"'`;,<>()=[]{}|";
constexpr std::string_view kArgumentSet = " )";
constexpr std::string_view kBlankSet = " ";

bool pairs_with_equals(char c) { return c == '<' || c == '>' || c == '=' || c == '!' || c == '~'; }
}  // namespace

std::string_view Tokenizer::delimiter_chars(Delimiters set) {
  switch (set) {
    case Delimiters::kStandard: return kStandardSet;
    case Delimiters::kNumeric: return kNumericSet;
    case Delimiters::kFileName: return kFileNameSet;
    case Delimiters::kArgument: return kArgumentSet;
    case Delimiters::kBlank: return kBlankSet;
  }
  return kStandardSet;
}

const std::string& Tokenizer::next(Delimiters set) { return next_with(delimiter_chars(set)); }

const std::string& Tokenizer::next_with(std::string_view delims) {
  // The cursor is already past this token, so it is returned as first cut, even if the caller now
  // passes another delimiter set.
  if (pushed_back) {
    pushed_back = false;
    return token;
  }
  token.clear();
  while (cursor < line.size() && line[cursor] == ' ') ++cursor;
  token_start = cursor;
  if (cursor >= line.size()) return token;
  char c = line[cursor];
  // Tested before the delimiters, since most sets contain the quote. Blanks inside are kept and
  // the length limit does not apply; without a closing quote the token runs to the end of the
  // line.
  if (c == '"') {
    size_t close = line.find('"', cursor + 1);
    size_t end = close == std::string::npos ? line.size() : close;
    token.assign(line, cursor, end - cursor);
    cursor = close == std::string::npos ? line.size() : close + 1;
    return token;
  }
  if (delims.find(c) != std::string_view::npos) {
    token.assign(1, c);
    ++cursor;
    if (pairs_with_equals(c) && cursor < line.size() && line[cursor] == '=') {
      token.push_back('=');
      ++cursor;
    }
    return token;
  }
  // A run longer than kMaxToken is split, and the next read continues with the remainder.
  size_t end = cursor;
  while (end < line.size() && delims.find(line[end]) == std::string_view::npos && end - cursor < size_t(kMaxToken)) ++end;
  token.assign(line, cursor, end - cursor);
  cursor = end;
  return token;
}

bool Tokenizer::at_end() const {
  if (pushed_back && !token.empty()) return false;
  for (size_t i = cursor; i < line.size(); ++i)
    if (line[i] != ' ') return false;
  return true;
}

size_t number_for_conversion(std::string_view text, char* buf, size_t size) {
  // The output is never longer than the input, so this one test, with room for the terminator,
  // covers every write below.
  if (text.empty() || text.size() + 1 > size) return 0;
  size_t n = 0, i = 0;
  if (text[i] == '+' || text[i] == '-') buf[n++] = text[i++];
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') buf[n++] = text[i++], ++digits;
  if (i < text.size() && text[i] == '.') {
    buf[n++] = text[i++];
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') buf[n++] = text[i++], ++digits;
  }
  // Accepts "5." and ".5" but refuses "-" and ".".
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    buf[n++] = 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) buf[n++] = text[i++];
    size_t exp_digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') buf[n++] = text[i++], ++exp_digits;
    if (exp_digits == 0) return 0;
  }
  if (i != text.size()) return 0;
  buf[n] = 0;
  return n;
}

bool parse_number(std::string_view text, double* value) {
  if (text.size() > 40) return false;
  char buf[48];
  if (number_for_conversion(text, buf, sizeof buf) == 0) return false;
  errno = 0;
  double x = std::strtod(buf, nullptr);
  if (value) *value = x;
  return true;
}

bool parse_integer(std::string_view text, long* value) {
  if (text.empty() || text.size() > 12) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') negative = text[i++] == '-';
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > 4294967296LL) return false;
  }
  if (negative) v = -v;
  // Tested after the sign is applied because the range is uneven: "-2147483648" passes,
  // "2147483648" fails.
  if (v > 2147483647LL || v < -2147483648LL) return false;
  if (value) *value = long(v);
  return true;
}

}  // namespace korex
