/*
 * Tests programs kept as blocks in the interpreter's store, and how entries of the ado path become
 * folders. Typed lines are turned into their stored form, packed together with a load id and a
 * last-use count, and copied into a block from which they are read back by index. Those two
 * numbers then decide which loads are evicted once the size limit is passed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "korex/interp/program.h"
#include "platform/environment.h"
#include "tests/support/korex_session.h"

namespace {

using korex_test::Session;

TEST(ProgramLines, StoredFormCountsIndentationAndSqueezesBlanks) {
  const struct {
    std::string typed;
    // The first byte counts the leading blanks and stops at 255, so 300 blanks give \xff. It is
    // joined on separately because "\x02a" would read the a as a hex digit, and a zero byte would
    // end a plain literal.
    std::string stored;
  } cases[] = {
      {"  a   b", std::string("\x02") + "a b"},
      {"x \"a   b\"   c", std::string(1, '\0') + "x \"a   b\" c"},
      {"x \"open   quote", std::string(1, '\0') + "x \"open   quote"},
      {"a ", std::string(1, '\0') + "a"},
      {"", std::string(1, '\0')},
      {std::string(300, ' ') + "deep", std::string("\xff") + "deep"},
  };
  for (const auto& c : cases) EXPECT_EQ(korex::stored_program_line(c.typed), c.stored) << c.typed;
}

korex::BlockId make_program(Session& s, const char* name, const std::vector<std::string>& typed, uint16_t ado_id,
                            uint16_t last_use) {
  std::vector<std::string> stored;
  for (const auto& t : typed) stored.push_back(korex::stored_program_line(t));
  std::vector<uint8_t> bytes = korex::program_block_bytes(stored, ado_id, last_use);
  korex::BlockId b = s.in.store.create(name, korex::kBlockProgram, int(stored.size()), int(bytes.size()));
  EXPECT_NE(b, korex::kNoBlock);
  std::memcpy(s.in.store.data(b), bytes.data(), bytes.size());
  return b;
}

TEST(ProgramLines, BlockRoundTrip) {
  Session s;
  korex::BlockId b = make_program(s, "p", {"first", "   indented  line", "", "last"}, 7, 123);
  EXPECT_EQ(korex::program_ado_id(s.in, b), 7);
  EXPECT_EQ(korex::program_last_use(s.in, b), 123);
  const char* expected[] = {" first", " indented line", " ", " last"};
  std::string line;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(korex::program_line(s.in, b, i, line));
    EXPECT_EQ(line, expected[i]);
  }
  EXPECT_FALSE(korex::program_line(s.in, b, 4, line));
  EXPECT_FALSE(korex::program_line(s.in, b, -1, line));
  int indentation = 0;
  ASSERT_TRUE(korex::program_line_parts(s.in, b, 1, &indentation, line));
  EXPECT_EQ(indentation, 3);
  EXPECT_EQ(line, "indented line");
}

bool has_program(Session& s, const char* name) { return s.in.store.find(name, korex::kBlockProgram) != korex::kNoBlock; }

TEST(AdoPrograms, EvictionDropsTheLeastRecentlyUsedLoadFirst) {
  Session s;
  s.in.settings.adosize = 10;  // 10000 bytes
  s.in.command_counter = 100;
  // Loads 3, 5 and 9 hold at least 3 x 3900 = 11700 bytes, over the limit of 10000. Without load 5
  // about 7800 remain, so eviction stops there and "wrapped" stays until the limit is lowered.
  const std::vector<std::string> big(1, std::string(3900, 'x'));
  make_program(s, "typed", big, 0, 1);     // typed programs never count
  make_program(s, "wrapped", big, 3, 30000);  // above the counter: counts as 32767 - 30000
  make_program(s, "old", big, 5, 50);
  make_program(s, "old2", {"y"}, 5, 60);   // same load as "old": goes with it
  make_program(s, "fresh", big, 9, 90);
  korex::evict_ado_programs(s.in, 9);
  EXPECT_TRUE(has_program(s, "typed"));
  EXPECT_TRUE(has_program(s, "wrapped"));
  EXPECT_FALSE(has_program(s, "old"));
  EXPECT_FALSE(has_program(s, "old2"));
  EXPECT_TRUE(has_program(s, "fresh"));

  // The load just run is never evicted, even when it alone passes the limit.
  s.in.settings.adosize = 1;
  korex::evict_ado_programs(s.in, 9);
  EXPECT_FALSE(has_program(s, "wrapped"));
  EXPECT_TRUE(has_program(s, "fresh"));
  EXPECT_TRUE(has_program(s, "typed"));

  korex::drop_ado_programs(s.in);
  EXPECT_FALSE(has_program(s, "fresh"));
  EXPECT_TRUE(has_program(s, "typed"));
}

TEST(AdoPath, DriveAndHomeFolder) {
  const std::string home = platform::home_folder();
  ASSERT_FALSE(home.empty());
  // A drive prefix is dropped, and a leading korex folder becomes the home folder, in either case
  // and with either slash. The name must match whole and follow a slash, so \korexx and a bare
  // korex stay as they are.
  const struct {
    const char* entry;
    std::string folder;
  } cases[] = {
      {"c:\\korex\\ado", home + "\\ado"},
      {"C:\\KOREX", home},
      {"/korex/ado", home + "/ado"},
      {"\\korexx\\ado", "\\korexx\\ado"},
      {"c:\\ado", "\\ado"},
      {"d:ado", "ado"},
      {".", "."},
      {"korex", "korex"},
  };
  for (const auto& c : cases) EXPECT_EQ(korex::ado_folder(c.entry), c.folder) << c.entry;
}

}  // namespace
