#include "vectik/command_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vectik {
namespace {

std::string expand(std::string_view format, std::vector<int> ints, std::string_view text = "") {
  std::string out;
  std::string_view strings[1] = {text};
  expand_template(format, ints, strings, out);
  return out;
}

TEST(CommandTemplate, ExpandsIntegerAndStringConversions) {
  struct Case {
    const char* format;
    std::vector<int> ints;
    const char* text;
    const char* expected;
  } cases[] = {
      {"PA%d,%d;", {120, -7}, "", "PA120,-7;"},
      {"%5d|%-4d|%04d", {42, 7, 3}, "", "   42|7   |0003"},
      {"%x %X %o %u", {255, 255, 8, -1}, "", "ff FF 10 65535"},
      {"LB%s\x03", {}, "Hello", "LBHello\x03"},
      {"[%8s]", {}, "abc", "[     abc]"},
      {"[%-6s]", {}, "abc", "[abc   ]"},
      {"[%.2s][%s]", {}, "abc", "[ab][]"},       // one text: the second gets none
      {"100%% %d", {5}, "", "100% 5"},
      {"no conversions", {1, 2}, "", "no conversions"},
      {"%d %d %d", {1}, "", "1 0 0"},          // missing values are 0, never read
      {"A%cB", {0}, "", "A"},                  // a zero byte ends the command
      {"%c%d,%d", {'U', 3, 4}, "", "U3,4"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.format, c.ints, c.text), c.expected) << c.format;
}

TEST(CommandTemplate, AcceptsOnlyWhatTheFieldTakes) {
  struct Case {
    const char* format;
    TemplateArgs args;
    int expected;
  } cases[] = {
      {"PA%d,%d;", {2, 0}, 0},
      {"%d %d %d", {2, 0}, -1},      // more conversions than the field supplies
      {"LB%s", {0, 1}, 0},
      {"LB%s", {1, 0}, -1},          // a string where an integer is given
      {"%d", {0, 1}, -1},
      {"%n", {2, 0}, -1},            // writes memory
      {"%*d", {2, 0}, -1},           // reads a width argument
      {"%ld", {2, 0}, -1},           // length modifiers read wider values
      {"%hd", {2, 0}, -1},
      {"%p", {2, 0}, -1},
      {"%f", {2, 0}, -1},
      {"%1234d", {2, 0}, -1},        // widths of more than three digits
      {"%.1234s", {0, 1}, -1},
      {"%999d", {1, 0}, 0},
      {"100%%", {0, 0}, 0},
      {"trailing %", {2, 0}, -1},
      {"%+- #0d", {1, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(check_template(c.format, c.args), c.expected) << c.format;
}

TEST(CommandTemplate, WidePaddingNeverCutsTheText) {
  std::string text(300, 'x');
  std::string out = expand("%999s", {}, text);
  EXPECT_EQ(out.size(), 999u);
  EXPECT_EQ(out.substr(699), text);
  EXPECT_EQ(expand("%999d", {1}).size(), 999u);
}

}  // namespace
}  // namespace vectik
