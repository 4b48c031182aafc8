#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korex/interp/dofile.h"
#include "platform/files.h"
#include "tests/support/korex_session.h"

namespace {

using korex_test::Session;

// Reads every line the do-file reader hands out for the given file bytes.
std::vector<std::string> read_all(Session& s, const std::string& bytes) {
  // One file per test: the tests may run side by side in the same folder.
  const std::string name = std::string("prog_reader_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".do";
  EXPECT_EQ(platform::write_file_atomically(name, bytes.data(), bytes.size()), 0);
  platform::File file;
  EXPECT_EQ(platform::open_read(name, file), 0);
  std::vector<std::string> lines;
  {
    korex::DoFileSource source(file);
    std::string line;
    while (source.read(s.in, line)) lines.push_back(line);
    EXPECT_FALSE(source.read(s.in, line));  // the end stays the end
  }
  platform::delete_file(name);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(DoFileReader, LineRules) {
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"a\r\nb\n", {"a", "b"}},
      {"a\nlast", {"a"}},  // a last line without its line end is not run
      {"\tx\n", {"      x"}},  // tabs stop at multiples of 8 of the echo, which starts after ". "
      {"ab\tx\n", {"ab    x"}},
      {"x/* c /* d */ e */y\n", {"xy"}},
      {"\"/*\" z\n", {"\"/*\" z"}},
      {"/* open\nx\n", {}},
      {"x \"abc\ny\n", {"x \"abc", "y"}},
      {"a\x1a b\nc\n", {}},
      {std::string("a\0\x01\xff" "b\n", 6), {"ab"}},
      {"* c\n\n   \nx  \n", {"x"}},
      {"#delimit ;\na\nb; c;\n#delimit cr\nd\n", {"a b", " c", "d"}},
      {"#delimit ;\nx \"a;b\";\n", {"x \"a;b\""}},
      {"#delimit ;\n/* ; */ y;\n", {" y"}},
      {std::string(999, 'x') + "\nz\n", {std::string(999, 'x'), "z"}},
  };
  for (const auto& c : cases) {
    Session s;
    EXPECT_EQ(read_all(s, c.bytes), c.lines) << c.bytes;
  }
}

TEST(DoFileReader, OverlongLineEndsTheInput) {
  Session s;
  EXPECT_EQ(read_all(s, "a\n" + std::string(10000, 'x') + "\nb\n"), Lines{"a"});
  std::string out = s.take_output();
  EXPECT_NE(out.find("\ninput too long\n"), std::string::npos) << out;
  Session t;
  EXPECT_EQ(read_all(t, std::string(1000, 'x') + "\n"), Lines{});
}

TEST(DoFileReader, EchoShowsCommentsAndContinuations) {
  Session s;
  read_all(s, "a /* c */ b\n#delimit ;\nc\nd;\n");
  EXPECT_EQ(s.take_output(), ". a /* c */ b\n. #delimit ;\ndelimiter now ;\n. c\n> d;\n. \n> ");
}

// Junk made mostly of the characters the reader treats specially.
TEST(DoFileReader, SurvivesJunk) {
  static constexpr char kAlphabet[] = "/*\";#\n\t\r\x00\xff ab{}%`delimit cr";
  uint32_t state = 12345;
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    for (int i = 0; i < 3000; ++i) {
      state = state * 1103515245u + 12345u;
      bytes.push_back(kAlphabet[(state >> 16) % (sizeof kAlphabet - 1)]);
    }
    Session s;
    for (const std::string& line : read_all(s, bytes)) EXPECT_LT(line.size(), 1000u);
  }
}

TEST(DoFileArguments, QuotedWordsAreOneArgument) {
  std::vector<std::string> words;
  korex::split_arguments(" a \"b c\"  d \"\" ", words);
  EXPECT_EQ(words, (std::vector<std::string>{"a", "b c", "d", ""}));
}

}  // namespace
