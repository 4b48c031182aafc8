// The help file reader, lookup and line rules on files built byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korex/interp/help_file.h"
#include "tests/korex-help/help_bytes.h"

namespace {

using help_test::help_file_bytes;
using korex::HelpIndexEntry;

// The pointer leads into s itself, so s must outlive its use and stay unchanged; the length has to
// be passed separately.
const uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(HelpFileReader, ReadsIndexAndExpandsRuns) {
  // In the second record 0x85 repeats "-" five times. In the last, 0x81 is a run of one: it lets
  // the byte 0x90 stand for itself instead of being read as a count of 16. The empty record is an
  // empty line and does not end the topic.
  std::string file = help_file_bytes({
      {"alpha", {"plain", std::string("a\x85-b", 4), "", std::string("\x81\x90z", 3)}},
      {"!hidden", {"secret"}},
  });
  std::vector<HelpIndexEntry> index;
  ASSERT_EQ(korex::read_help_index(bytes_of(file), file.size(), index), 0);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[0].name, "alpha");
  // The reader keeps the "!"; hiding the topic and matching it without the mark are left to the
  // listing and the lookup.
  EXPECT_EQ(index[1].name, "!hidden");
  std::vector<std::string> lines;
  ASSERT_EQ(korex::read_help_topic(bytes_of(file), file.size(), index[0].offset, lines), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"plain", "a-----b", "", "\x90z"}));
  // The vector still holds alpha's four lines, so this also checks that a read replaces its
  // contents.
  ASSERT_EQ(korex::read_help_topic(bytes_of(file), file.size(), index[1].offset, lines), 0);
  EXPECT_EQ(lines, std::vector<std::string>{"secret"});
}

TEST(HelpFileReader, DamagedFilesAreNotKorexFormat) {
  const std::string good = help_file_bytes({{"t", {"line"}}});
  std::vector<HelpIndexEntry> index;
  std::vector<std::string> lines;
  std::string wrong_signature = good;
  wrong_signature[3] = '?';
  EXPECT_EQ(korex::read_help_index(bytes_of(wrong_signature), wrong_signature.size(), index), 610);
  EXPECT_EQ(korex::read_help_index(bytes_of(good), 12, index), 610);  // shorter than one entry
  std::string huge_index = good;
  // The number is stored low byte first, so these two bytes alone make it at least 0xfff0, or
  // 65520.
  huge_index[5] = '\xf0', huge_index[6] = '\xff';  // n far beyond the file
  EXPECT_EQ(korex::read_help_index(bytes_of(huge_index), huge_index.size(), index), 610);
  std::string zero_index = good;
  zero_index[5] = 3;  // offset 3: no entry at all
  EXPECT_EQ(korex::read_help_index(bytes_of(zero_index), zero_index.size(), index), 610);

  ASSERT_EQ(korex::read_help_index(bytes_of(good), good.size(), index), 0);
  // An offset equal to the file size is already outside: no byte is left to hold a record length.
  EXPECT_EQ(korex::read_help_topic(bytes_of(good), good.size(), uint32_t(good.size()), lines), 610);
  // Adding to this offset in 32 bits would wrap round to a small number, so the bounds check must
  // not depend on such a sum.
  EXPECT_EQ(korex::read_help_topic(bytes_of(good), good.size(), 0xffffffffu, lines), 610);
  const struct {
    const char* what;
    std::string file;
  } damaged[] = {
      {"no Ctrl-Z record", help_file_bytes({{"t", {"line"}}}, false)},
      {"record past the end", help_file_bytes({{"t", {"line"}}}, false) + std::string("\x09short", 6)},
      {"run byte ends the record", help_file_bytes({{"t", {std::string("ab\x85", 3)}}})},
  };
  for (const auto& d : damaged) {
    // The index must read without error, so that the 610 below can come only from the topic's
    // records.
    ASSERT_EQ(korex::read_help_index(bytes_of(d.file), d.file.size(), index), 0) << d.what;
    EXPECT_EQ(korex::read_help_topic(bytes_of(d.file), d.file.size(), index[0].offset, lines), 610) << d.what;
  }
}

// Lookup works on names alone, so all offsets are 0; answers and candidates are positions in this
// list.
std::vector<HelpIndexEntry> index_of(std::initializer_list<const char*> names) {
  std::vector<HelpIndexEntry> index;
  for (const char* n : names) index.push_back({0, n});
  return index;
}

TEST(HelpLookup, EqualAbbreviationExtensionAndShortening) {
  const auto index = index_of({"summarize", "sum", "sort", "regress", "!secret", "Do_It", "log"});
  // The rows also fix the order of the steps. For "summ", "sum" begins the typed word, yet
  // summarize wins because abbreviations are tried first. "sox" fits nothing until it is cut to
  // "so", which only sort begins with.
  const struct {
    const char* typed;
    int answer;                 // -1: a list
    std::vector<int> candidates;
  } cases[] = {
      {"sum", 1, {1}},                   // equal wins over the longer abbreviation
      {"summ", 0, {0}},                  // one abbreviation
      {"su", -1, {0, 1}},                // two abbreviations: listed
      {"regression", 3, {3}},            // the name begins the typed word
      {"REG", 3, {3}},                   // letters are lowered
      {"secret", 4, {4}},                // hidden topics are found by name
      {"do_it", 5, {5}},                 // "_" is kept, case dropped
      {"sox", 2, {2}},                   // shortened to "so": sort alone
      {"logs", 6, {6}},                  // log is a prefix of the word
      {"zzz", -1, {0, 1, 2, 3, 4, 5, 6}},  // shortened to nothing: everything
  };
  for (const auto& c : cases) {
    korex::HelpLookup found = korex::lookup_help_topic(index, c.typed);
    EXPECT_EQ(found.answer, c.answer) << c.typed;
    if (c.answer < 0) {
      EXPECT_EQ(found.candidates, c.candidates) << c.typed;
    }
  }
}

TEST(HelpLines, DotCaretAndDoubleCaret) {
  bool high = false;
  std::vector<korex::HelpPiece> pieces;
  // A single caret switches highlighting and ends a piece, while a double one adds a "^" to the
  // current piece, so " c^d " stays whole. The last caret is never closed, which leaves high set
  // for the next call.
  korex::split_help_line(".a ^b^ c^^d ^e", high, pieces);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0].text, " a ");
  EXPECT_FALSE(pieces[0].highlighted);
  EXPECT_EQ(pieces[1].text, "b");
  EXPECT_TRUE(pieces[1].highlighted);
  EXPECT_EQ(pieces[2].text, " c^d ");
  EXPECT_EQ(pieces[3].text, "e");
  EXPECT_TRUE(high);  // carried into the next line
  korex::split_help_line("f^.", high, pieces);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_TRUE(pieces[0].highlighted);
  EXPECT_EQ(pieces[1].text, ".");  // only a leading point is a blank
}

TEST(HelpLines, ColumnsFillDownwardFrom3By15) {
  std::vector<std::string> names;
  for (int i = 0; i < 7; ++i) names.push_back(std::string(1, char('a' + i)));
  names[6] = "!g";
  std::vector<std::string> rows = korex::help_topic_columns(names);
  // Seven names fill two rows column by column: a and b, c and d, e and f, then g alone. The last
  // name in a row gets no padding, and "!g" loses its mark.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "   a              c              e              g");
  EXPECT_EQ(rows[1], "   b              d              f");
}

}  // namespace
