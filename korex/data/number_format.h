// Display formats: "%w.dg", "%w.df", "%w.de" for numbers and "%ws" for strings.
//
// format_number is the one display routine of every listing. The f and s
// forms are the C conversions of the same text; e is the C form with the
// width raised to fit; g is korex's own general form: the number is written
// as 16 significant digits, rounded to the columns the width leaves, and shown
// in fixed form when the integer part fits and there are at most four zeros
// between the point and the first significant digit, else in e-form.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace korex {

struct DisplayFormat {
  int width = 9;
  int digits = 0;
  char letter = 'g';  // g, f, e or s
};

// Parses a format text such as "%9.0g" or "%12s" (leading '%' required):
// numeric forms "%" w "." d letter with w, d of one or two digits and w >= 1,
// string forms "%" w "s" with 1 <= w <= 999. `for_format_command` applies
// the limits of the format command on top: d < w, strings 1..128 and the
// whole text at most 6 characters. Returns false (out untouched) otherwise.
bool parse_display_format(std::string_view text, DisplayFormat* out, bool for_format_command = false);

// Writes the display text of x into buf (always NUL-terminated, cut to
// size-1 bytes) and returns the full length of the text. No allocation;
// 128 bytes hold every g and e text, f texts of very large numbers may be longer.
size_t format_number(const DisplayFormat& f, double x, char* buf, size_t size);
// The same into a string (cleared first). An unparsable format text is
// treated as "%9.0g".
void format_number(std::string_view format, double x, std::string& out);
void format_number(const DisplayFormat& f, double x, std::string& out);
// The same, returned (for building a line out of several numbers).
std::string formatted_number(std::string_view format, double x);
// A text in a "%ws" format: right-aligned in w columns (never cut).
void format_string(const DisplayFormat& f, std::string_view text, std::string& out);

// The text with leading and trailing blanks removed.
std::string_view trim_blanks(std::string_view s);

}  // namespace korex
