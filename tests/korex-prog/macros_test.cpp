/*
 * Checks how macros are stored and how a command line is expanded. Tests start with a fresh
 * interpreter session and fill its macro store with set_macro, then expand the tokenizer's line in
 * place or read the macros back. Others hide and restore the local macros as nested levels would,
 * or walk the store's blocks to see what a name left behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "korex/interp/macros.h"
#include "tests/support/korex_session.h"

namespace {

using korex_test::Session;
using Macros = std::vector<std::pair<const char*, std::string>>;

struct ExpandCase {
  Macros macros;
  std::string line;
  std::string expanded;
};

TEST(ExpandMacros, SubstitutesAndRescans) {
  // In the first case the backtick ends the name x and vanishes, so %x`1 gives 5 followed by 1. An
  // undefined %abc becomes empty text, while a '%' before a digit or a blank stays as it is.
  const ExpandCase cases[] = {
      {{{"x", "5"}}, "macro define y %x`1", "macro define y 51"},
      {{}, "display %9.0g 100% % x %1", "display %9.0g 100% % x %1"},
      {{}, "a %abc b", "a  b"},
      {{{"_1", "a"}, {"_2", "b c"}}, "do f %_*", "do f a b c"},
      {{{"_1", "a"}, {"_3", "c"}}, "[%_*]", "[a]"},  // the sequence stops at the gap
      {{{"a", "%b"}, {"b", "end"}}, "%a", "end"},
      {{{"x", "y"}, {"y", "z"}}, "%%x", "z"},  // a '%' left behind joins the new text
      {{{"abcdefgh", "Q"}}, "%abcdefgh+%abcdefghij", "Q+j"},  // names are read up to 9 characters
      {{{"x", "5"}}, "\"%x\"", "\"5\""},  // quotes do not protect
      {{{"v", "price"}}, "summarize %v", "summarize price"},
      {{}, "a`b``c", "abc"},
  };
  for (const ExpandCase& c : cases) {
    Session s;
    for (const auto& [name, text] : c.macros) ASSERT_EQ(korex::set_macro(s.in, name, text), 0);
    s.in.tok.set_line(c.line);
    EXPECT_EQ(korex::expand_macros(s.in), 0) << c.line;
    EXPECT_EQ(s.in.tok.line, c.expanded) << c.line;
  }
}

TEST(ExpandMacros, RefusesLinesThatNeverSettleOrGrowTooLong) {
  // Two kinds of line are refused: macros that lead back to themselves, and text that grows too
  // long. %_* already fails at 200 + 1 + 60 = 261 characters; four copies of w with their blanks
  // make 1003. The third field stays empty because no result is compared.
  const ExpandCase errors[] = {
      {{{"a", "%a"}}, "display %a", ""},
      {{{"b", "x%b"}}, "display %b", ""},
      {{{"a", "%b"}, {"b", "%a"}}, "%a", ""},
      {{{"_1", std::string(200, 'a')}, {"_2", std::string(60, 'b')}}, "%_*", ""},
      {{{"w", std::string(250, 'w')}}, "%w %w %w %w", ""},
  };
  for (const ExpandCase& c : errors) {
    Session s;
    for (const auto& [name, text] : c.macros) ASSERT_EQ(korex::set_macro(s.in, name, text), 0);
    s.in.tok.set_line(c.line);
    EXPECT_EQ(korex::expand_macros(s.in), 920) << c.line;
    EXPECT_EQ(s.take_output(), "too many macros\n") << c.line;
  }
  // Just below the limit the line is fine: 3 x 250 + the rest stays under 1000.
  Session s;
  ASSERT_EQ(korex::set_macro(s.in, "w", std::string(250, 'w')), 0);
  s.in.tok.set_line("%w %w %w");
  EXPECT_EQ(korex::expand_macros(s.in), 0);
  EXPECT_EQ(s.in.tok.line.size(), 752u);
}

TEST(LocalMacros, EachLevelSeesOnlyItsOwn) {
  Session s;
  ASSERT_EQ(korex::set_macro(s.in, "_1", "outer"), 0);
  ASSERT_EQ(korex::set_macro(s.in, "g", "global"), 0);
  // Hiding puts _1 out of reach but leaves g visible, so the inner level can reuse the name. The
  // restores below run in reverse order, and the last one also drops the inner _2.
  korex::hide_local_macros(s.in, 0);
  std::string text;
  EXPECT_FALSE(korex::get_macro(s.in, "_1", text));
  ASSERT_EQ(korex::set_macro(s.in, "_1", "inner"), 0);
  ASSERT_EQ(korex::set_macro(s.in, "_2", "inner2"), 0);
  korex::hide_local_macros(s.in, 1);
  EXPECT_FALSE(korex::get_macro(s.in, "_2", text));
  korex::restore_local_macros(s.in, 1);
  EXPECT_TRUE(korex::get_macro(s.in, "_1", text));
  EXPECT_EQ(text, "inner");
  korex::restore_local_macros(s.in, 0);
  EXPECT_TRUE(korex::get_macro(s.in, "_1", text));
  EXPECT_EQ(text, "outer");
  EXPECT_FALSE(korex::get_macro(s.in, "_2", text));
  EXPECT_EQ(korex::macro_or_empty(s.in, "g"), "global");
}

TEST(MacroStore, ReplacesTheOldText) {
  Session s;
  ASSERT_EQ(korex::set_macro(s.in, "m", "one"), 0);
  ASSERT_EQ(korex::set_macro(s.in, "m", "two"), 0);
  EXPECT_EQ(korex::macro_or_empty(s.in, "m"), "two");
  // Reading the text back could succeed with a stale block still in the store, so the blocks named
  // m are counted too.
  int count = 0;
  for (korex::BlockId b = s.in.store.next(korex::kNoBlock, korex::kBlockMacro); b != korex::kNoBlock;
       b = s.in.store.next(b, korex::kBlockMacro))
    count += std::string_view(s.in.store.name(b)) == "m";
  EXPECT_EQ(count, 1);
  korex::delete_macro(s.in, "m");
  EXPECT_EQ(korex::find_macro(s.in, "m"), korex::kNoBlock);
  EXPECT_EQ(korex::macro_or_empty(s.in, "S_ADO"), "c:\\korex\\ado;c:\\ado;.");
}

}  // namespace
