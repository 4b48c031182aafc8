// The help command in process: listing, showing, topic files on the ado
// path, the failures, the screen-only rule and "b" at the pause.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "korex/interp/macros.h"
#include "tests/korex-help/help_bytes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/korex_session.h"

namespace {

using help_test::help_file_bytes;

// Fixture whose session reads test.hlp from the temporary folder and searches for topic files in
// ado before the current folder.
class HelpCommand : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    // A byte with the high bit set repeats the byte after it: 0x84 and "=" give "====". The record
    // of "broken" ends on such a byte with nothing to repeat, so the index still lists the topic
    // but showing it fails.
    write("test.hlp", help_file_bytes({
                          {"alpha", {"^Alpha^ topic", ".indented", std::string("x\x84=y", 4)}},
                          {"beta", {"b"}},
                          {"!hidden", {"found by name"}},
                          {"broken", {std::string("a\x83", 2)}},
                      }));
    ASSERT_EQ(s.run("set help test.hlp"), 0);
    ASSERT_EQ(korex::set_macro(s.in, "S_ADO", "ado;."), 0);
    s.take_output();
  }
  korex_test::Session s;
};

TEST_F(HelpCommand, ListsVisibleTopicsAndShowsOne) {
  EXPECT_EQ(s.run("help"), 0);
  EXPECT_EQ(s.take_output(),
            "\nhelp available for:\n   alpha          beta           broken\n\nType  help help  for assistance\n");
  EXPECT_EQ(s.run("help al"), 0);
  EXPECT_EQ(s.take_output(), "\nAlpha topic\n indented\nx====y\n\n");
  EXPECT_EQ(s.run("help hidden"), 0);
  EXPECT_EQ(s.take_output(), "\nfound by name\n\n");
  EXPECT_EQ(s.run("help b"), 0);  // beta and broken: listed
  EXPECT_EQ(s.take_output(), "\nhelp available for:\n   beta           broken\n\nType  help help  for assistance\n");
}

TEST_F(HelpCommand, ShownOnTheScreenOnlyEvenWhenQuiet) {
  std::string log;
  s.in.console.log.active = true;
  s.in.console.log.sink = [&log](const char* b, size_t n) { log.append(b, n); };
  // The text must appear in spite of this threshold, and the command must leave the value as it
  // found it for later commands.
  s.in.console.threshold = 3;
  EXPECT_EQ(s.run("help alpha"), 0);
  EXPECT_EQ(s.take_output(), "\nAlpha topic\n indented\nx====y\n\n");
  EXPECT_EQ(s.in.console.threshold, 3);
  EXPECT_EQ(log, "");
}

TEST_F(HelpCommand, TopicFileOnTheAdoPathComesFirst) {
  // One line ends in CR LF, the other in LF; neither may leave a CR in the output.
  write("ado/alpha.hlp", "from ^the^ file\r\n.second\n");
  // The current folder is on S_ADO, so a topic file search for the product's name could reach this
  // file; the last listing shows that none is made.
  write("korex.hlp", "never shown as a topic file\n");
  EXPECT_EQ(s.run("help alpha"), 0);
  EXPECT_EQ(s.take_output(), "\nfrom the file\n second\n\n");
  // The product's name always asks the help file: no topic fits, so every
  // one is a candidate, hidden ones without their "!".
  EXPECT_EQ(s.run("help Korex"), 0);
  EXPECT_EQ(s.take_output(),
            "\nhelp available for:\n   alpha          beta           hidden         broken\n\n"
            "Type  help help  for assistance\n");
}

TEST_F(HelpCommand, MissingAndDamagedFiles) {
  EXPECT_EQ(s.run("help broken"), 610);
  EXPECT_EQ(s.take_output(), "file test.hlp not Korex format\n");
  write("bad.hlp", "ZMXP" + std::string(40, '\0'));
  ASSERT_EQ(s.run("set help bad.hlp"), 0);
  EXPECT_EQ(s.run("help"), 610);
  EXPECT_EQ(s.take_output(), "file bad.hlp not Korex format\n");
  // A missing file is accepted here and reported with 601 only when help is asked for.
  ASSERT_EQ(s.run("set help none.hlp"), 0);
  EXPECT_EQ(s.run("help alpha"), 601);
  EXPECT_EQ(s.take_output(), "file none.hlp not found\n");
}

TEST_F(HelpCommand, KeyBAtThePauseGoesBackAPage) {
  std::vector<std::string> records;
  for (int i = 1; i <= 30; ++i) records.push_back("L" + std::to_string(i));
  write("pages.hlp", help_file_bytes({{"long", records}}));
  ASSERT_EQ(s.run("set help pages.hlp"), 0);
  // The blanks pass two pauses and "b" answers the third. Once the script runs out, each pause
  // gets a blank, so the topic can run to its end.
  std::vector<int> keys = {' ', ' ', 'b'};
  size_t next = 0;
  s.in.console.screen_is_terminal = true;
  s.in.console.screen.page_length = 4;
  s.in.console.screen.lines = 0;  // as after the prompt
  s.in.console.read_pause_key = [&](int) { return next < keys.size() ? keys[next++] : int(' '); };
  s.take_output();
  EXPECT_EQ(s.run("help long"), 0);
  std::string out = s.take_output();
  // The pause prints eight characters, backs over them, blanks them and backs up again. With this
  // removed, lines on both sides of a pause are adjacent, as the search below needs.
  const std::string erase = "--more--\b\b\b\b\b\b\b\b        \b\b\b\b\b\b\b\b";
  for (size_t at; (at = out.find(erase)) != std::string::npos;) out.erase(at, erase.size());
  // Pages of 4 lines and a pause (p = 5): after 14 lines "b" starts again at
  // ((14 - 5) / 5) * 5 - 2 = 3 lines into the topic.
  EXPECT_NE(out.find("L13\nL14\nL4\nL5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("L30\n\n"), std::string::npos);
}

}  // namespace
