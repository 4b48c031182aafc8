#include "vectik/description.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "test_support.h"

namespace vectik {
namespace {

using vectik_test::description_text;
using vectik_test::load;

TEST(Description, ReadsTheFieldsAndDerivesTheGeometry) {
  Description d;
  ASSERT_EQ(load(d, {{20, "50 200"}, {21, "1000 3000"}, {22, "7 10"}, {23, "10 -20"},
                     {24, "1001 2000"}}),
            0);
  EXPECT_EQ(d.text(kDescriptionText), "Test plotter");
  EXPECT_EQ(d.text(kMove), "M%d,%d;");
  EXPECT_EQ(d.kind(), 1);
  EXPECT_EQ(d.pen_count(), 6);
  EXPECT_EQ(d.clip, (std::array<int, 2>{500, 6000}));
  EXPECT_EQ(d.image, (std::array<int, 2>{500, 4000}));
  EXPECT_EQ(d.origin, (std::array<int, 2>{5, -40}));
  EXPECT_EQ(d.cell, (std::array<int, 2>{71, 400}));  // 500/7 = 71.4, 4000/10
}

TEST(Description, ParsesEachFieldType) {
  struct Case {
    int line;
    std::string text;
    Field field;
    std::string expected;
  } commands[] = {
      {5, "27 '.Y' 13     * a comment", kInit, "\x1b.Y\r"},
      {5, "\"it's\",+'\"q\"'", kInit, "it's\"q\""},
      {5, "'A' 0 'B'", kInit, "A"},               // a zero byte ends the command
      {5, "'unclosed", kInit, "unclosed"},
      {5, "0027 'x'", kInit, "\x1bx"},            // leading zeros are fine
      {2, "  text, kept + as is  ", kDescriptionText, "text, kept + as is"},
      {2, std::string(70, 'd'), kDescriptionText, std::string(63, 'd')},  // 64 bytes
      {7, "'" + std::string(60, 'm') + "'", kMove, std::string(39, 'm')},
  };
  for (const Case& c : commands) {
    Description d;
    ASSERT_EQ(load(d, {{c.line, c.text}}), 0) << c.text;
    EXPECT_EQ(d.text(c.field), c.expected) << c.text;
  }

  struct ListCase {
    int line;
    const char* text;
    std::array<int, 10> expected;
  } lists[] = {
      {38, "2 6", {2, 6, 0}},                      // no repeat on line 38
      {35, "1", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {35, "12", {1, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
      {35, "1234", {1, 2, 3, 4, 4, 4, 4, 4, 4, 4}},
      {35, "1,2/3 4", {1, 2, 3, 4, 4, 4, 4, 4, 4, 4}},
      {33, "5", {5, 5, 5, 5}},                     // repeats the last value
      {27, "-90, --4", {-90, 4}},                  // two minus signs cancel
      {26, "-", {0, 0}},
      {28, "1/2/3", {1, 2, 3, 3, 3, 3, 3}},
      {21, "40000", {-25536, -25536}},             // kept as a signed 16-bit value
  };
  for (const ListCase& c : lists) {
    Description d;
    std::map<int, std::string> change{{c.line, c.text}};
    if (c.line == 38) change[14] = "'%d'";
    ASSERT_EQ(load(d, change), 0) << c.text;
    for (int k = 0; k < 10; ++k) EXPECT_EQ(d.values[c.line][k], c.expected[k]) << c.text << " #" << k;
  }
}

TEST(Description, IncludeFormOfTheInitialisation) {
  Description d;
  ASSERT_EQ(load(d, {{5, "#include \tPROLOG.PLF  * comment"}}), 0);
  EXPECT_TRUE(d.init_is_include);
  EXPECT_EQ(d.include_name, "PROLOG.PLF");
  EXPECT_EQ(d.text(kInit), "");
}

TEST(Description, LineRules) {
  // Comment-only and blank lines do not take a field; a carriage return
  // ends a line, with or without a line feed; text without any carriage
  // return ends its lines at line feeds.
  std::string text = description_text();
  std::string with_comments = "* heading\r\n\r\n   \t\r\n" + text;
  std::string cr_only, lf_only;
  for (char c : text) {
    if (c != '\n') cr_only += c;
    if (c != '\r') lf_only += c;
  }
  for (const std::string& variant : {with_comments, cr_only, lf_only}) {
    Description d;
    MemorySource source(variant);
    EXPECT_EQ(read_description(source, d), 0);
    EXPECT_EQ(d.pen_count(), 6);
  }
  // Where carriage returns end the lines, a line feed is dropped wherever it
  // stands, even inside a field.
  Description d;
  const std::string split_text = description_text({{2, "Test\n plot\nter"}, {7, "'M%d,\n%d;'"}});
  MemorySource split(split_text);
  ASSERT_EQ(read_description(split, d), 0);
  EXPECT_EQ(d.text(kDescriptionText), "Test plotter");
  EXPECT_EQ(d.text(kMove), "M%d,%d;");
  // A line over 254 bytes continues as the next line (here: an invalid one).
  EXPECT_EQ(load(d, {{2, std::string(254, 'a') + "'x'"}}), kDescriptionInvalid);
  EXPECT_EQ(load(d, {{2, std::string(254, 'a') + "*"}}), 0);
}

TEST(Description, Failures) {
  std::string text = description_text();
  struct Case {
    std::string data;
    int expected;
  } cases[] = {
      {description_text({{7, "'PA' 300"}}), kDescriptionInvalid},   // byte over 255
      {description_text({{7, "PA"}}), kDescriptionInvalid},          // unquoted text
      {description_text({{20, "1 x"}}), kDescriptionInvalid},
      {description_text({{20, "123456"}}), kDescriptionInvalid},     // six digits
      {description_text({{1, "vectik2.0"}}), kDescriptionInvalid},   // header is case-sensitive
      {description_text({{1, "VECTIK2.01"}}), kDescriptionInvalid},  // and exact
      {description_text({{38, "6 6 0"}}), kDescriptionInvalid},      // no such device kind
      {description_text({{7, "'%d %d %d'"}}), kDescriptionInvalid},  // kind 1 moves take two
      {description_text({{7, "'%s'"}}), kDescriptionInvalid},
      {description_text({{11, "'%d'"}}), kDescriptionInvalid},
      {description_text({{14, "'%n'"}}), kDescriptionInvalid},
      {description_text({{15, "'%*d'"}}), kDescriptionInvalid},
      {text.substr(0, text.size() / 2) + "\x1a", kDescriptionInvalid},  // Ctrl-Z early
      {text.substr(0, text.size() / 2), kDescriptionTruncated},
      {text.substr(0, text.size() - 2), kDescriptionTruncated},       // last line not ended
      {std::string(10000, 'x'), kDescriptionInvalid},  // 254-byte lines; line 5 fails
      {std::string(1000, 'x'), kDescriptionTruncated},
      {"", kDescriptionTruncated},
  };
  for (const Case& c : cases) {
    Description d;
    MemorySource source(c.data);
    EXPECT_EQ(read_description(source, d), c.expected) << c.data.substr(0, 60);
  }
  // The last line ended by Ctrl-Z instead of a line end is complete.
  Description d;
  std::string ended = text.substr(0, text.size() - 2) + "\x1a";
  MemorySource source(ended);
  EXPECT_EQ(read_description(source, d), 0);
}

TEST(Description, TemplatesAreCheckedForTheDeviceKind) {
  struct Case {
    std::map<int, std::string> lines;
    int expected;
  } cases[] = {
      {{{38, "2 6 0"}, {7, "'%c%d,%d'"}, {8, "'%d %d %d %d'"}, {29, "'F%d,%d,%d,%d,%d'"}}, 0},
      {{{38, "2 6 0"}, {29, "'%s'"}}, kDescriptionInvalid},
      {{{38, "2 6 1"}, {29, "'%s'"}}, 0},       // hatching: shade lines unused
      {{{38, "1 6 2"}, {8, "'%s'"}}, 0},        // polygon circles: line 8 unused
      {{{38, "1 6 4"}, {11, "'%d'"}}, 0},       // stroke text: line 11 unused
      {{{38, "4 6 0"}, {7, "'%s'"}}, 0},        // binary moves
      {{{38, "5 6 0"}, {11, "'%s'"}, {6, "'%d'"}}, 0},  // kind 5 text field is sent as is
      {{{38, "5 6 0"}, {6, "'%d %d'"}}, kDescriptionInvalid},
      {{{38, "3 6 0"}, {8, "'%d %d %d %d'"}}, kDescriptionInvalid},
      {{{38, "1 6 0"}, {10, "'%d %d %d %d'"}}, kDescriptionInvalid},
  };
  for (const Case& c : cases) {
    Description d;
    EXPECT_EQ(load(d, c.lines), c.expected) << c.lines.begin()->second;
  }
}

}  // namespace
}  // namespace vectik
