/*
 * Checks find_command with two tests: a table of typed words against the command each gives, and a
 * sweep from a to z that fixes which single letters give one at all. The lookup needs only the
 * typed text, so no interpreter is started.
 */
#include <gtest/gtest.h>

#include "korex/interp/command_table.h"

namespace korex {
namespace {

// The order of the table decides what an abbreviation means.
TEST(CommandTable, AbbreviationsResolveByOrder) {
  struct Case {
    const char* typed;
    const char* word;  // nullptr: no built-in command
  } cases[] = {
      {"d", "describe"},  {"di", "display"},  {"dis", "display"}, {"discard", "discard"},
      {"e", "exit"},      {"ex", "exit"},     {"exp", nullptr},   {"expand", "expand"},
      {"f", "format"},    {"fac", "factor"},  {"g", "generate"},  {"gr", "graph"},
      {"l", "list"},      {"lo", "log"},      {"log", "log"},     {"logi", "logit"},
      {"pr", "program"},  {"pro", "program"}, {"pre", "predict"}, {"prob", "probit"},
      {"q", "query"},     {"qu", "query"},    {"se", "set"},      {"s", nullptr},
      {"su", "summarize"}, {"sum", "summarize"}, {"SUM", nullptr}, {"u", "use"},
      {"h", "help"},      {"ls", "ls"},       {"replac", nullptr}, {"replace", "replace"},
  };
  for (const Case& c : cases) {
    const CommandRow* row = find_command(c.typed);
    if (c.word == nullptr) {
      EXPECT_EQ(row, nullptr) << c.typed;
    } else {
      // ASSERT rather than EXPECT, because the next line dereferences row and a null one has to
      // end the test first.
      ASSERT_NE(row, nullptr) << c.typed;
      EXPECT_EQ(row->word, c.word) << c.typed;
    }
  }
}

TEST(CommandTable, OneLetterWordsOnlyForTheDocumentedCommands) {
  for (char ch = 'a'; ch <= 'z'; ++ch) {
    std::string typed(1, ch);
    // Every letter outside this string must find nothing; s is one of them, matching the nullptr
    // entry in the table above.
    bool expected = std::string("defghlqu").find(ch) != std::string::npos;
    EXPECT_EQ(find_command(typed) != nullptr, expected) << typed;
  }
}

}  // namespace
}  // namespace korex
