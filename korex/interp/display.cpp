// display: one output line built from quoted texts, expressions and
// directives for colour, columns, repetition, line ends and keyboard input.
#include <cstdio>
#include <string>

#include "korex/commands.h"
#include "korex/data/expression.h"
#include "korex/data/number_format.h"
#include "korex/interp/interp.h"
#include "korex/interp/keyboard.h"
#include "korex/interp/macros.h"
#include "korex/interp/messages.h"
#include "platform/terminal.h"

namespace korex {

namespace {

constexpr const char* kDefaultFormat = "%10.0g";

struct ColourWord {
  std::string_view word;
  int level;
};
constexpr ColourWord kColours[] = {{"yellow", 0}, {"green", 1}, {"blue", 2}, {"red", 3}, {"white", 4}};

// State carried from item to item: repeat applies to the next repeated item and falls back to 1,
// format lasts until an expression has used it, and level stays until another colour is named.
// column is the position, counted from 1, that _column compares with.
struct DisplayLine {
  Interp& in;
  int level = kLevelResult;
  std::string format = kDefaultFormat;
  long repeat = 1;
  long column = 1;

  // Returns the interrupt flag, so that a huge repeat count can be broken off.
  bool out(std::string_view text, bool advance = true) {
    LevelGuard g(in.console, level);
    bool interrupted = in.console.print(text);
    if (advance) column += long(text.size());
    return interrupted;
  }
  void repeated(std::string_view text, bool advance = true) {
    // A repeat of 0 prints nothing, and the reset below then ends its effect.
    for (long k = 0; k < repeat; ++k)
      if (out(text, advance)) break;
    repeat = 1;
  }
};

// "(n)" with 0 <= n <= 80 after a directive; `present` tells whether a "(" followed.
int read_argument(Interp& in, long* n, bool* present) {
  Tokenizer& t = in.tok;
  // Remembered so that a token other than "(" can be given back and read as the next item.
  size_t at = t.cursor;
  if (t.next() != "(") {
    t.set_cursor(at);
    *present = false;
    return 0;
  }
  *present = true;
  std::string num = t.next(Delimiters::kNumeric);
  if (!parse_integer(num, n) || *n < 0 || *n > 80 || t.next() != ")") return report_error(in, kErrSyntax);
  return 0;
}

// Checks the part after the percent sign. For 9.2f the point is at index 1, so w is 9 and d is 2,
// which passes; 9.9f fails because d must be below w.
bool valid_numeric_format(const std::string& token) {
  // w.d followed by e, f or g; at most 6 characters; d < w.
  if (token.size() > 6 || token.size() < 4) return false;
  char letter = token.back();
  if (letter != 'e' && letter != 'f' && letter != 'g') return false;
  size_t point = token.find('.');
  if (point == std::string::npos || point == 0 || point + 1 >= token.size() - 1) return false;
  long w = 0, d = 0;
  if (!parse_integer(token.substr(0, point), &w) || !parse_integer(token.substr(point + 1, token.size() - point - 2), &d))
    return false;
  // Rejects signs or blanks that the integer parser might let through.
  for (char c : token.substr(0, token.size() - 1))
    if (c != '.' && (c < '0' || c > '9')) return false;
  return d < w;
}

int request_macro(DisplayLine& d) {
  Interp& in = d.in;
  Tokenizer& t = in.tok;
  if (t.next() != "(") return report_error(in, kErrSyntax);
  std::string name = t.next();
  if (!is_valid_name(name)) return report_name_error(in, kNameInvalid, name);
  // Deleted before reading, so the macro stays undefined when the read fails or the reply is
  // blank.
  delete_macro(in, name);
  // The line editor reads into the line buffer; keep ours.
  std::string saved = t.line;
  size_t cursor = t.cursor;
  std::string typed;
  platform::screen_flush();
  bool got = read_keyboard_line(in, typed, 80);
  // Both the text and the cursor are put back, since the closing parenthesis and the items after
  // it still have to be read from this line.
  t.line = saved;
  t.set_cursor(cursor);
  if (got) {
    size_t a = typed.find_first_not_of(' ');
    size_t b = typed.find_last_not_of(' ');
    if (a != std::string::npos) {
      int rc = set_macro(in, name, typed.substr(a, b - a + 1));
      if (rc != 0) return rc;
    }
  }
  if (t.next() != ")") return report_error(in, kErrSyntax);
  return 0;
}

// Handles items until the tokens run out. Returns 0 when the caller should end the line, -1 when
// it should succeed without ending it, and otherwise an error code, or 1 after a Break.
int display_items(DisplayLine& d) {
  Interp& in = d.in;
  Tokenizer& t = in.tok;
  std::string value;
  char text[kMaxString + 8];
  for (;;) {
    const std::string tokref = t.next();
    std::string token = tokref;
    if (token.empty()) break;
    if (token == ",") {
      // One comma prints a blank; two in a row print nothing.
      if (t.next() == ",") continue;
      t.unread();
      d.out(" ", false);
      continue;
    }
    long n = 1;
    bool present = false;
    int rc = 0;
    if (token[0] == '"') {
      // String tokens keep their opening quote, which tells them apart from names, so the text
      // starts at position 1.
      d.repeated(std::string_view(token).substr(1));
    } else if (token == "in") {
      std::string colour = t.next();
      int level = -1;
      for (const ColourWord& c : kColours)
        if (abbreviates(colour, c.word, 1)) {
          level = c.level;
          break;
        }
      if (level < 0) return report_error(in, kErrSyntax);
      d.level = level;
    } else if (abbreviates(token, "_page", 2)) {
      LevelGuard g(in.console, d.level);
      // Empty text writes nothing, but counting set to false zeroes the screen's line count, so a
      // full page follows before the next pause. The log's count is cleared separately because
      // print skips a log that records commands only.
      in.console.print("", kToBoth, false);
      in.console.log.lines = 0;
    } else if (abbreviates(token, "_skip", 2)) {
      if ((rc = read_argument(in, &n, &present)) != 0) return rc;
      if (!present) n = 1;
      d.repeated(std::string(size_t(n), ' '));
    } else if (abbreviates(token, "_column", 2)) {
      if ((rc = read_argument(in, &n, &present)) != 0) return rc;
      if (!present) return report_error(in, kErrBadFormat);
      // After the text abc the column is 4, so _column(10) writes six blanks. A column already
      // passed writes nothing.
      if (d.column < n) {
        d.out(std::string(size_t(n - d.column), ' '), false);
        d.column = n;
      }
    } else if (abbreviates(token, "_newline", 2)) {
      if ((rc = read_argument(in, &n, &present)) != 0) return rc;
      if (!present) n = 1;
      for (long k = 0; k < n * d.repeat; ++k) {
        if (in.interrupted()) return 1;
        d.out("\n", false);
      }
      d.repeat = 1;
      d.column = 1;
    } else if (abbreviates(token, "_dup", 2)) {
      if ((rc = read_argument(in, &n, &present)) != 0) return rc;
      if (!present) return report_error(in, kErrBadFormat);
      // Saturates instead of overflowing; such counts end only by Break anyway.
      constexpr long kMaxRepeat = 2147483647L;
      // Factors multiply: _dup(3) _dup(4) gives 12. Testing n first keeps a zero out of the
      // division.
      d.repeat = n != 0 && d.repeat > kMaxRepeat / n ? kMaxRepeat : d.repeat * n;
    } else if (abbreviates(token, "_quote", 6)) {
      d.repeated("\"", false);
    } else if (abbreviates(token, "_request", 2)) {
      if ((rc = request_macro(d)) != 0) return rc;
      if (t.at_end()) return -1;  // the last item: no line end
      d.column = 1;
    } else if (token == "%") {
      std::string f = t.next();
      if (!valid_numeric_format(f)) return report_error(in, kErrBadFormat);
      d.format = "%" + f;
    } else {
      // An expression item; a leading "=" is skipped.
      size_t start = token == "=" ? t.cursor : t.token_start;
      size_t end = expression_extent(t.line, start, ExpressionEnd::kDisplayItem);
      CompiledExpression expr;
      if ((rc = compile_expression(in, expr, t.line, start, end)) != 0) return rc;
      // Moves past the expression, whose extent was found on the line text and not by reading
      // tokens.
      t.set_cursor(end);
      begin_evaluation(expr);
      if (expr.type == ResultType::kString) {
        eval_string(in, expr, 1, text);
        d.repeated(text);
      } else {
        double x = eval_number(in, expr, 1);
        format_number(d.format, x, value);
        std::string_view shown = value;
        // The default format pads to ten columns, so its blanks are dropped; another format keeps
        // its padding, so that numbers can line up.
        if (d.format == kDefaultFormat) shown = trim_blanks(value);
        d.repeated(shown);
      }
      d.format = kDefaultFormat;
    }
  }
  return 0;
}

}  // namespace

int cmd_display(Interp& in, int) {
  if (in.by_state != 0) return report_error(in, kErrNotWithBy);
  // Work on a private copy of the line: _request reads into the line buffer.
  std::string rest(in.tok.rest());
  in.tok.set_line(rest);
  in.parse.first = 1;
  in.parse.last = in.data.N;
  int saved = in.console.threshold;
  // Lets display be seen even where run has raised the threshold to hide output; the old value
  // comes back below on success and on error alike.
  in.console.threshold = 0;
  DisplayLine d{in};
  int rc = display_items(d);
  if (rc == 0) {
    LevelGuard g(in.console, d.level);
    in.console.newline();
    rc = in.interrupted() ? 1 : 0;
  } else if (rc == -1) {
    rc = 0;
  }
  in.console.threshold = saved;
  return rc;
}

}  // namespace korex
