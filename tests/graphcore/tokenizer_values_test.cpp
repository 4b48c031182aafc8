/*
 * Tests the two steps that turn device-file text into stored bytes: splitting it into tokens, and
 * parsing the text of a value by its type. The tokenizer tests run a reader over a string or file
 * and compare token text, closing delimiter and line number. The value tests parse into a padded
 * buffer, so they check the returned code, the stored bytes and that nothing lands beyond the
 * allowed space. The two halves share no state, and the last test reads stored lists back through
 * the entry functions.
 */
#include <vector>

#include "graphcore/tokenizer.h"
#include "graphcore/values.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"
#include <gtest/gtest.h>

namespace {

using namespace graphcore;

struct Token {
  std::string text;
  int delimiter;
  unsigned line;
  bool operator==(const Token&) const = default;
};

// Lets the test library print tokens readably when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Token& t) {
  return os << "{\"" << t.text << "\", " << t.delimiter << ", line " << t.line << "}";
}

// Tokens of a device-file text (delimiters "{;})" and the end byte) until
// the end byte; the end code of the last call in *rc.
std::vector<Token> tokens(std::string text, int* rc = nullptr, std::size_t capacity = 255) {
  // A reader on a text adds no end marker of its own, so it is appended here, to a copy of the
  // argument.
  text.push_back('\x1a');
  ByteReader reader;
  attach_text(reader, text, "device");
  Tokenizer t;
  start_tokenizer(t, reader, capacity);
  DelimiterSet set = DelimiterSet::of("{;})", true);
  std::vector<Token> out;
  int code = 0;
  // The limit makes a tokenizer that never reaches the end byte fail its comparison instead of
  // hanging the test.
  for (int guard = 0; guard < 100; ++guard) {
    code = next_token(t, set);
    // A failed call ends the list without recording its partial token, so callers that expect a
    // failure look at rc.
    if (code != 0) break;
    out.push_back({t.token, t.delimiter, t.line});
    if (t.delimiter == 0x1a) break;
  }
  if (rc != nullptr) *rc = code;
  return out;
}

TEST(Tokenizer, Tokens) {
  // Blanks and comments vanish even inside a word, so "gr id" becomes "grid". Inside quotes,
  // blanks, delimiters and the other kind of quote are kept as text. '(' and ',' are not in the
  // set, so they stay in the token.
  struct Case { std::string text; std::vector<Token> expected; } cases[] = {
      {"layout {", {{"layout", '{', 1}, {"", 0x1a, 1}}},
      {"  gr id ( 1, 2 ) ;", {{"grid(1,2", ')', 1}, {"", ';', 1}, {"", 0x1a, 1}}},
      {"na/* a comment */me(x)", {{"name(x", ')', 1}, {"", 0x1a, 1}}},
      {"a/*1/*2*/still*/b;", {{"ab", ';', 1}, {"", 0x1a, 1}}},
      {"x('a b;c')", {{"x('a b;c'", ')', 1}, {"", 0x1a, 1}}},
      {"x(\"q'}\")", {{"x(\"q'}\"", ')', 1}, {"", 0x1a, 1}}},
      {"a;\r\nb;\r\n\r\nc;", {{"a", ';', 1}, {"b", ';', 2}, {"c", ';', 4}, {"", 0x1a, 4}}},
      {"a;\nb;\n\nc;", {{"a", ';', 1}, {"b", ';', 2}, {"c", ';', 4}, {"", 0x1a, 4}}},
      {"/*\r\n\r\n*/k;", {{"k", ';', 3}, {"", 0x1a, 3}}},
      // Data that hold a carriage return count only those; stray line feeds
      // are blanks.
      {"a;\r\nb;\nc;\n\rd;\re;", {{"a", ';', 1}, {"b", ';', 2}, {"c", ';', 2}, {"d", ';', 3},
                                 {"e", ';', 4}, {"", 0x1a, 4}}},
      {"a/b*c;", {{"a/b*c", ';', 1}, {"", 0x1a, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.expected) << c.text;
}

// A file is scanned for a carriage return beyond the first buffer-full and
// then read from where it was.
using TokenizerFile = TempFolder;
TEST_F(TokenizerFile, LineEndsOfTheWholeFile) {
  const std::string filler(5000, ' ');
  struct Case { std::string text; unsigned line_of_b; } cases[] = {
      {"a;\n\nb;" + filler + "c;", 3},
      {"a;\n\nb;" + filler + "\rc;", 1},
  };
  for (const Case& c : cases) {
    write("dev.cfg", c.text);
    platform::File file;
    ASSERT_EQ(platform::open_read("dev.cfg", file), 0);
    ByteReader reader;
    ASSERT_EQ(attach_file(reader, file, "device", 100), 0);
    Tokenizer t;
    // The scan for a carriage return happens here, before any token is read. It runs some 50
    // buffer-fulls ahead, and getting "a" first below shows that the reader was set back.
    start_tokenizer(t, reader, 255);
    DelimiterSet set = DelimiterSet::of(";", true);
    ASSERT_EQ(next_token(t, set), 0);
    EXPECT_EQ(t.token, "a");
    ASSERT_EQ(next_token(t, set), 0);
    EXPECT_EQ(t.token, "b");
    EXPECT_EQ(t.line, c.line_of_b);
    platform::close_file(file);
  }
}

TEST(Tokenizer, CommentsNestSixDeep) {
  // Six levels close with six ends; a seventh opening is plain text inside.
  std::string six = "/*/*/*/*/*/*x*/*/*/*/*/*/y;";
  EXPECT_EQ(tokens(six)[0].text, "y");
  std::string seven = "/*/*/*/*/*/*/*x*/*/*/*/*/*/*/y;";
  // Six of the seven ends close the six levels. The last one stands outside any comment and so
  // becomes part of the token.
  EXPECT_EQ(tokens(seven)[0].text, "*/y");
}

TEST(Tokenizer, RunningOffTheEnd) {
  // The appended end byte does not count as a delimiter within a comment or quote, so the reader
  // runs dry. The last text opens three comments and closes two.
  struct Case { std::string text; } cases[] = {{"a/* never closed"}, {"x('open quote"}, {"a/*/*/**/*/"}};
  for (const Case& c : cases) {
    int rc = 0;
    tokens(c.text, &rc);
    EXPECT_EQ(rc, kPrematureEndCode) << c.text;
  }
}

TEST(Tokenizer, TokenStopsAtCapacity) {
  std::vector<Token> got = tokens("abcdefghij;", nullptr, 4);
  // Stops the test here if tokens are missing, since the lines below index the first three.
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[0], (Token{"abcd", kNoDelimiter, 1}));
  EXPECT_EQ(got[1], (Token{"efgh", kNoDelimiter, 1}));
  EXPECT_EQ(got[2], (Token{"ij", ';', 1}));
}

std::vector<int> parsed(ValueType type, std::string_view text, int minimum, int maximum,
                        int space, int* result) {
  // Eight bytes beyond the space are filled with 0xEE, and the loop below finds any write that
  // strays into them.
  std::vector<std::uint8_t> dest(static_cast<std::size_t>(space) + 8, 0xEE);
  *result = parse_value(type, text, dest.data(), minimum, maximum, space);
  std::vector<int> out;
  for (int i = 0; i < *result; ++i) out.push_back(dest[static_cast<std::size_t>(i)]);
  for (std::size_t i = static_cast<std::size_t>(space); i < dest.size(); ++i) {
    EXPECT_EQ(dest[i], 0xEE) << "wrote past the space for " << text;
  }
  return out;
}

TEST(Values, Parsed) {
  using V = ValueType;
  // bytes is the whole stored form. Byte, digit, name and tenths lists begin with a count; fixed
  // byte lists, word lists and text do not. Words are stored low byte first: 450 is 0x01C2, so C2
  // 01. A double-quoted string in a byte list brings its closing zero, which makes the count 4 in
  // the first case. A maximum of 0 sets no limit.
  struct Case { V type; const char* text; int min, max; std::vector<int> bytes; } cases[] = {
      {V::byte_list, "1BH,'E',\"X\"", 0, 0, {4, 0x1B, 'E', 'X', 0}},
      {V::byte_list, "0012/255", 0, 0, {2, 12, 255}},
      {V::byte_list, "00000007", 0, 0, {1, 7}},
      {V::byte_list, "ffh,0Ah", 0, 0, {2, 255, 10}},
      {V::byte_list, "", 0, 0, {0}},
      {V::fixed_byte_list, "3,2,1,1", 4, 4, {3, 2, 1, 1}},
      {V::word_list, "450,600", 2, 2, {0xC2, 0x01, 0x58, 0x02}},
      {V::word_list, "-32767/+5", 0, 0, {0x01, 0x80, 5, 0}},
      {V::word_list, "000032767", 1, 1, {0xFF, 0x7F}},
      {V::text, "'hello'", 0, 11, {'h', 'e', 'l', 'l', 'o', 0}},
      {V::text, "\"it's\"", 0, 11, {'i', 't', '\'', 's', 0}},
      {V::text, "'half\"", 0, 11, {'\'', 'h', 'a', 'l', 'f', '"', 0}},
      {V::digit_list, "123456789", 1, 9, {9, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {V::name_list, "PRN:,PRN", 1, 67, {2, 'P', 'R', 'N', ':', 0, 'P', 'R', 'N', 0}},
      {V::name_list, ",INJ", 1, 67, {2, 0, 'I', 'N', 'J', 0}},
      {V::name_list, " a , b ", 0, 0, {2, 'a', 0, 'b', 0}},
      {V::tenths_list, "100,0,0,0,0,0,9999", 7, 7, {7, 10, 0, 0, 0, 0, 0, 255}},
      {V::flag, "", 0, 0, {}},
  };
  for (const Case& c : cases) {
    int result = 0;
    EXPECT_EQ(parsed(c.type, c.text, c.min, c.max, 256, &result), c.bytes) << c.text;
    EXPECT_EQ(result, static_cast<int>(c.bytes.size())) << c.text;
  }
}

TEST(Values, Rejected) {
  using V = ValueType;
  static const std::string too_long(257, 'a');
  // The maximum counts different things by type: values in a byte list, but characters in a text
  // or name list. "abc,def" fails at 5 although it holds just two names of three letters. The
  // space must also take the count byte, so three byte values need 4. The 257-letter name would
  // fit in 512 bytes and is still refused.
  struct Case { V type; const char* text; int min, max, space; int result; } cases[] = {
      {V::byte_list, "256", 0, 0, 256, kInvalidValue},
      {V::byte_list, "1,", 0, 0, 256, kInvalidValue},        // separator at the end
      {V::byte_list, "1;2", 0, 0, 256, kInvalidValue},
      {V::byte_list, "-1", 0, 0, 256, kInvalidValue},
      {V::byte_list, "00001000", 0, 0, 256, kInvalidValue},  // 4 digits but over 255
      {V::byte_list, "'open", 0, 0, 256, kInvalidValue},
      {V::byte_list, "1GH", 0, 0, 256, kInvalidValue},
      {V::byte_list, "1,2,3", 0, 2, 256, kInvalidValue},     // more than the maximum
      {V::byte_list, "1,2,3", 0, 0, 3, kInvalidValue},       // more than the space
      {V::byte_list, "1", 2, 0, 256, kTooFewValues},
      {V::fixed_byte_list, "1,2,3", 4, 4, 256, kTooFewValues},
      {V::word_list, "32768", 0, 0, 256, kInvalidValue},
      {V::word_list, "-32768", 0, 0, 256, kInvalidValue},
      {V::word_list, "1234567", 0, 0, 256, kInvalidValue},
      {V::word_list, "1,2,3", 0, 0, 5, kInvalidValue},       // space / 2 values
      {V::word_list, "5", 2, 2, 256, kTooFewValues},
      {V::word_list, "+", 0, 0, 256, kInvalidValue},
      {V::digit_list, "1234567890", 1, 9, 256, kInvalidValue},
      {V::digit_list, "12", 9, 9, 256, kTooFewValues},
      {V::digit_list, "1a", 1, 9, 256, kInvalidValue},
      {V::text, "'twelve chars'", 0, 11, 256, kInvalidValue},
      {V::text, "abc", 0, 0, 3, kInvalidValue},              // no room for the terminator
      {V::text, "", 1, 32, 256, kTooFewValues},
      {V::name_list, "abc,def", 0, 5, 256, kInvalidValue},
      {V::name_list, too_long.c_str(), 0, 0, 512, kInvalidValue},
      {V::flag, "x", 0, 0, 256, kInvalidValue},
      {V::tenths_list, "10,20", 7, 7, 256, kTooFewValues},
  };
  for (const Case& c : cases) {
    int result = 0;
    parsed(c.type, c.text, c.min, c.max, c.space, &result);
    EXPECT_EQ(result, c.result) << c.text;
  }
}

TEST(Values, StoredListsReadBack) {
  std::uint8_t dest[64];
  // Takes 10 bytes: the count, "out" and its zero, a lone zero for the empty name, then "PRN" and
  // its zero.
  int n = parse_value(ValueType::name_list, "out,,PRN", dest, 0, 0, sizeof dest);
  ASSERT_GT(n, 0);
  EXPECT_EQ(name_list_entry(dest, n, 0), "out");
  EXPECT_EQ(name_list_entry(dest, n, 1), "");
  EXPECT_EQ(name_list_entry(dest, n, 2), "PRN");
  // An index past the last entry gives an empty string, the same as the empty entry 1, so the
  // result alone cannot tell them apart.
  EXPECT_EQ(name_list_entry(dest, n, 3), "");
  parse_value(ValueType::word_list, "-2,300", dest, 0, 0, sizeof dest);
  // Stored as FE FF, so the two bytes must be joined as a signed 16-bit value to give -2 and not
  // 65534.
  EXPECT_EQ(word_list_entry(dest, 0), -2);
  EXPECT_EQ(word_list_entry(dest, 1), 300);
}

}  // namespace
