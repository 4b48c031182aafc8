// The display routine: the general form step by step (rounding, carries,
// fixed versus e-form, widths), the e, f and s forms, and format parsing.
#include "korex/data/number_format.h"

#include <gtest/gtest.h>

#include <string>

#include "korex/data/storage_type.h"

namespace korex {
namespace {

// The tests here compare display text character by character, leading blanks included. Most rows
// are a format, a number and the text it must give, and they go through check to the overload of
// format_number that takes format text and fills a string. The rest call parse_display_format
// directly, or use the overloads that take a DisplayFormat already split into width, digits and
// letter. The tests share no state, so they can run in any order.
struct Case {
  const char* format;
  double x;
  const char* expected;
};

// The table comes as pointer and count so that tables of different lengths share one loop. Since a
// failure is reported at the same source line whatever the row, the message adds the format and
// the number.
void check(const Case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Declared inside the loop so that a row's result cannot depend on text left by the row
    // before.
    std::string out;
    format_number(cases[i].format, cases[i].x, out);
    EXPECT_EQ(out, cases[i].expected) << cases[i].format << " of " << cases[i].x;
  }
}

TEST(NumberFormat, GeneralForm) {
  // These rows put the limit for the fixed form at width minus 2 integer digits, counted after
  // rounding. With %9.0g, 1234567 has seven digits and stays fixed, while 12345678 has eight and
  // takes the e-form. 9999999.5 rounds to 10000000, eight digits, so it also becomes 1.00e+07.
  const Case cases[] = {
      // the documented examples
      {"%9.0g", 3.5, "      3.5"},
      {"%9.0g", 100, "      100"},
      {"%9.0g", 0, "        0"},
      {"%9.0g", 0.5, "       .5"},
      {"%9.0g", 0.000012345, " .0000123"},
      {"%9.0g", -2, "       -2"},
      {"%9.0g", 1234567890, " 1.23e+09"},
      {"%9.0g", 123456789, " 1.23e+08"},
      {"%9.0g", 1234567, "  1234567"},
      {"%9.0g", -0.25, "     -.25"},
      // fixed form details
      {"%9.0g", 123.456, "  123.456"},
      {"%9.0g", -1234567, " -1234567"},
      {"%9.0g", 2.0 / 3, " .6666667"},
      {"%10.0g", 1.0 / 3, " .33333333"},
      {"%9.0g", 0.00001, "   .00001"},
      {"%9.2g", 100, "   100.00"},
      {"%9.3g", 0.5, "     .500"},
      {"%9.0g", -0.0, "        0"},
      // rounding carries
      {"%9.0g", 0.99999999, "        1"},        // carry out of the first digit, P 0 -> 1
      {"%9.0g", 9999999.5, " 1.00e+07"},         // carry makes the integer part too long
      {"%9.0g", 0.0000099999999, "   .00001"},   // carry brings P from -5 to -4: fixed
      {"%9.0g", 19.999999999, "       20"},
      {"%9.0g", 0.12345675, " .1234568"},
      // e-form
      {"%9.0g", -12345678, "-1.23e+07"},
      {"%9.0g", 0.000001, " 1.00e-06"},          // five zeros after the point
      {"%9.0g", 1e15, " 1.00e+15"},
      {"%9.0g", 1e100, " 1.00e+100"},
      {"%9.0g", 1.5e-300, " 1.50e-300"},
      {"%8.0g", 1234567, " 1.2e+06"},
      {"%10.0g", 2147483646, " 2.147e+09"},
      {"%8.0g", 32766, "   32766"},
      // widths
      {"%1.0g", 5, " 5.0e+00"},
      {"%2.0g", 5, " 5.0e+00"},
      {"%3.0g", 5, "  5"},
      {"%3.0g", 0.5, " .5"},
      {"%3.0g", 12, " 1.2e+01"},
      {"%4.0g", -12, " -12"},
      {"%5.0g", 0.25, "  .25"},
      {"%6.0g", 1e-3, "  .001"},
      {"%7.0g", 1e-5, " .00001"},
      {"%7.0g", 1e-6, " 1.0e-06"},
      {"%12.0g", 1234567890, "  1234567890"},
      {"%16.0g", 1.0 / 3, " .33333333333333"},
      {"%17.0g", 1.0 / 3, "  .33333333333333"},
      {"%20.0g", 3.5, "                 3.5"},
      {"%20.15g", 1, "     1.0000000000000"},
      // missing and beyond
      {"%9.0g", kMissing, "        ."},
      {"%20.0g", kMissing, "                   ."},
      {"%1.0g", kMissing, "."},
      {"%9.0g", 1e300, " 1.00e+300"},  // above the missing value, still a number
  };
  check(cases, std::size(cases));
}

TEST(NumberFormat, FixedExponentialAndString) {
  const Case cases[] = {
      {"%9.3f", kMissing, "        ."},
      {"%9.2f", 2.0 / 3, "     0.67"},
      {"%8.2f", -1.005, "   -1.00"},
      {"%5.3f", 0.0004, "0.000"},
      {"%4.1f", 12345.6, "12345.6"},
      {"%9.2f", -0.0, "     0.00"},
      {"%10.3e", 1234.5678, " 1.235e+03"},
      {"%9.2e", -0.00012345, "-1.23e-04"},
      {"%6.2e", 5, " 5.00e+00"},             // the width grows to d+7
      {"%9.0e", 5, "   5.e+00"},
      {"%9.2e", 1e-300, " 1.00e-300"},
      {"%9.2e", kMissing, "        ."},
      {"%9.2e", 3e100, " 3.00e+100"},
      {"%5s", 12, "   12"},
  };
  check(cases, std::size(cases));
}

TEST(NumberFormat, ParsesFormats) {
  // The flag for_command narrows what is accepted: %9.9g parses without it and fails with it. In
  // rows where ok is false the width, digits and letter are placeholders and are not compared.
  struct ParseCase {
    const char* text;
    bool for_command;
    bool ok;
    int width, digits;
    char letter;
  } cases[] = {
      {"%9.0g", false, true, 9, 0, 'g'},
      {"%12.10f", false, true, 12, 10, 'f'},
      {"%10.3e", true, true, 10, 3, 'e'},
      {"%12s", true, true, 12, 0, 's'},
      {"%128s", true, true, 128, 0, 's'},
      {"%129s", true, false, 0, 0, 0},
      {"%200s", false, true, 200, 0, 's'},
      {"%0s", false, false, 0, 0, 0},
      {"%12.10f", true, false, 0, 0, 0},  // seven characters
      {"%9.9g", true, false, 0, 0, 0},    // d must be below w
      {"%9.9g", false, true, 9, 9, 'g'},
      {"%0.0g", false, false, 0, 0, 0},
      {"%9g", false, false, 0, 0, 0},
      {"%.2f", false, false, 0, 0, 0},
      {"%9.f", false, false, 0, 0, 0},
      {"%9.2x", false, false, 0, 0, 0},
      {"%123.4f", false, false, 0, 0, 0},
      {"9.2f", false, false, 0, 0, 0},
      {"%9.2fg", false, false, 0, 0, 0},
      {"%-9s", false, false, 0, 0, 0},
      {"", false, false, 0, 0, 0},
  };
  for (const ParseCase& c : cases) {
    // No accepted row expects width 1, digits 1 or letter x, so a parse that returns true but
    // leaves a field unset is caught.
    DisplayFormat f{1, 1, 'x'};
    bool ok = parse_display_format(c.text, &f, c.for_command);
    EXPECT_EQ(ok, c.ok) << c.text;
    // The fields mean something only after a successful parse that was also expected; a wrong flag
    // has already been reported above.
    if (ok && c.ok) {
      EXPECT_EQ(f.width, c.width) << c.text;
      EXPECT_EQ(f.digits, c.digits) << c.text;
      EXPECT_EQ(f.letter, c.letter) << c.text;
    }
  }
}

TEST(NumberFormat, BufferFormCutsSafely) {
  DisplayFormat f{9, 0, 'g'};
  char buf[4];
  // The return value is the full length of the text, 9, not the part that fitted. The four bytes
  // hold the first three characters of "      3.5", all blanks, and the terminator.
  EXPECT_EQ(format_number(f, 3.5, buf, sizeof buf), 9u);
  EXPECT_STREQ(buf, "   ");
  std::string big;
  format_number("%9.2f", 1e99, big);
  // 99 digits, the point and two decimals make 102, so a width of 9 pads short text but does not
  // cut long text.
  EXPECT_EQ(big.size(), 102u);  // 99 digits: the double lies just below 10^99
  EXPECT_EQ(big.substr(big.size() - 3), ".00");
  std::string s;
  format_string(DisplayFormat{5, 0, 's'}, "ab", s);
  EXPECT_EQ(s, "   ab");
  // The string still holds "   ab" here, so this also shows that the old text is replaced rather
  // than extended.
  format_string(DisplayFormat{2, 0, 's'}, "abcd", s);
  EXPECT_EQ(s, "abcd");
  EXPECT_EQ(trim_blanks("  a b  "), "a b");
}

}  // namespace
}  // namespace korex
