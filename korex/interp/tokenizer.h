// The command-line tokenizer: one cursor over the line buffer, a token buffer
// of at most 100 characters, a push-back flag, and the delimiter sets.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace korex {

inline constexpr int kLineBufferSize = 1000;   // the line buffer, terminator included
inline constexpr int kMaxTypedLine = 999;
inline constexpr int kMaxToken = 100;

enum class Delimiters {
  kStandard,   // command words, names, keywords, option words
  kNumeric,    // the standard set without - and + (a sign stays with its number)
  kFileName,   // file names: \ : . - stay inside the name
  kArgument,   // words inside string option arguments: blank and )
  kBlank,      // do-file and program arguments: blank only
};

class Tokenizer {
 public:
  // The line being read. Commands may rewrite it (blocks blank out text).
  std::string line;
  size_t cursor = 0;
  size_t token_start = 0;  // where the last token began
  std::string token;       // the last token (a quoted token keeps its opening ")
  bool pushed_back = false;
  // A custom delimiter set (parse's parse() option); used with kCustom.
  std::string custom_set;

  void set_line(std::string_view text) { line.assign(text); cursor = 0; token_start = 0; token.clear(); pushed_back = false; }
  // Reads the next token with the given delimiter set; returns the token text.
  const std::string& next(Delimiters set = Delimiters::kStandard);
  // Same, with an explicit set of delimiter characters (blank always first).
  const std::string& next_with(std::string_view delimiter_chars);
  void unread() { pushed_back = true; }
  void set_cursor(size_t pos) { cursor = pos; pushed_back = false; }
  bool at_end() const;  // only blanks remain (and nothing is pushed back)
  std::string_view rest() const { return cursor < line.size() ? std::string_view(line).substr(cursor) : std::string_view(); }

  static std::string_view delimiter_chars(Delimiters set);
};

// The abbreviation rule: `typed` matches `word` when its length is at least
// `minimum`, not longer than the word, and a prefix of it (case-sensitive).
constexpr bool abbreviates(std::string_view typed, std::string_view word, int minimum) {
  return typed.size() >= size_t(minimum) && typed.size() <= word.size() && word.substr(0, typed.size()) == typed;
}

// Number syntax of the command language: optional sign, digits, a point and
// digits, an exponent e/E/d/D. Returns true and the value when the whole text is a number.
bool parse_number(std::string_view text, double* value);
// The same grammar, any length that fits: copies the text into buf as the C
// conversions read it (d and D as e), NUL-terminated, and returns its length;
// 0 when the text is not a number or does not fit in `size`.
size_t number_for_conversion(std::string_view text, char* buf, size_t size);
// An optionally signed run of digits that fits in 32 bits.
bool parse_integer(std::string_view text, long* value);

}  // namespace korex
