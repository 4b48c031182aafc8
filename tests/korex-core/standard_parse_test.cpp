// The standard parser under each declaration state: what it accepts, the
// results it fills, and the message and code of each refusal.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "korex/data/dataset.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"
#include "korex/interp/syntax.h"

namespace korex {
namespace {

// A started interpreter with ten observations and the float variables a, b and c, numbered 1 to 3.
// The expected lists and ranges below rest on these figures, and the first variable a parse
// creates is number 4.
struct Parser {
  Parser() {
    in.console.screen.sink = [this](const char* b, size_t n) { out.append(b, n); };
    in.console.interrupted = [] { return false; };
    start_interpreter(in, StartupOptions{}, false);
    in.data.set_observations(10);
    for (const char* name : {"a", "b", "c"}) in.data.new_variable(name, kTypeFloat);
    out.clear();
  }
  // Parses `line` under the declaration `declare` fills.
  int parse(const std::string& line, const std::function<void(SyntaxDeclaration&)>& declare) {
    out.clear();
    // The declaration starts from its defaults on every call, so a test states only what differs.
    // The results in in.parse are not reset here, which the by test relies on.
    in.decl = SyntaxDeclaration{};
    declare(in.decl);
    in.tok.set_line(line);
    return standard_parse(in);
  }
  Interp in;
  std::string out;
};

using Declare = std::function<void(SyntaxDeclaration&)>;
const Declare kDefaults = [](SyntaxDeclaration&) {};

TEST(StandardParse, RefusalsByDeclaration) {
  struct Case {
    const char* line;
    Declare declare;
    int rc;
    const char* message;
  };
  // Under kExtended the range may run past the ten observations, as 5/40 does, but 5/31001 is
  // refused. So is a negative number, although the default rule takes one as counted from the end.
  const Case cases[] = {
      {"a", [](SyntaxDeclaration& d) { d.varlist = Allow::kNo; }, 101, "varlist not allowed\n"},
      {"", [](SyntaxDeclaration& d) { d.varlist = Allow::kRequired; }, 100, "varlist required\n"},
      {"if a", [](SyntaxDeclaration& d) { d.if_rule = SyntaxDeclaration::IfRule::kNo; }, 101, "if not allowed\n"},
      {"in 1", [](SyntaxDeclaration& d) { d.in = SyntaxDeclaration::InRule::kNo; }, 101, "in range not allowed\n"},
      {"a", [](SyntaxDeclaration& d) { d.in = SyntaxDeclaration::InRule::kRequired; }, 100, "in range required\n"},
      {"", [](SyntaxDeclaration& d) { d.varlist_or_range = true; }, 100, "varlist or in range required\n"},
      {"using x", kDefaults, 101, "using not allowed\n"},
      {"using", [](SyntaxDeclaration& d) { d.using_rule = SyntaxDeclaration::UsingRule::kOptional; }, 198,
       "invalid file specification\n"},
      {"", [](SyntaxDeclaration& d) { d.using_rule = SyntaxDeclaration::UsingRule::kRequired; }, 100,
       "using required\n"},
      {"= 1", kDefaults, 101, "=exp not allowed\n"},
      {"", [](SyntaxDeclaration& d) { d.exp = Allow::kRequired; }, 100, "=exp required\n"},
      {"= \"s\"", [](SyntaxDeclaration& d) { d.exp = Allow::kOptional; }, 109, "type mismatch\n"},
      {"= 1", [](SyntaxDeclaration& d) {
         // The expression is numeric and a string is wanted. The entry before fails the other way
         // round: without an exp_type the string is the wrong kind.
         d.exp = Allow::kOptional;
         d.exp_type = SyntaxDeclaration::ExpType::kString;
       }, 109, "type mismatch\n"},
      {"= 1 = 2", [](SyntaxDeclaration& d) { d.exp = Allow::kOptional; }, 198, "invalid syntax\n"},
      {"if \"s\"", kDefaults, 109, "type mismatch\n"},
      {", x", kDefaults, 101, "options not allowed\n"},
      {"a in 1 (", kDefaults, 198, "'(' invalid\n"},
      {"a in 1 b", kDefaults, 198, "'b' invalid\n"},
      {"in 5/40", [](SyntaxDeclaration& d) { d.in = SyntaxDeclaration::InRule::kExtended; }, 0, ""},
      {"in 5/31001", [](SyntaxDeclaration& d) { d.in = SyntaxDeclaration::InRule::kExtended; }, 198,
       "Obs. nos. out of range\n"},
      {"in -1", [](SyntaxDeclaration& d) { d.in = SyntaxDeclaration::InRule::kExtended; }, 198,
       "'-1' invalid obs no\n"},
      {"a", [](SyntaxDeclaration& d) { d.data_kind = SyntaxDeclaration::DataKindRule::kXpOnly; }, 211,
       "requires xp data\n"},
  };
  for (const Case& c : cases) {
    // Every case gets a new Parser, so nothing a refused line leaves behind can affect the next
    // one.
    Parser p;
    EXPECT_EQ(p.parse(c.line, c.declare), c.rc) << c.line;
    EXPECT_EQ(p.out, c.message) << c.line;
  }
}

TEST(StandardParse, ResultsOfAcceptedLines) {
  Parser p;
  // No list: every variable, the whole data.
  ASSERT_EQ(p.parse("", kDefaults), 0);
  EXPECT_EQ(p.in.parse.varlist, (std::vector<int>{1, 2, 3}));
  // The list is filled with all variables either way; only this flag tells a command that the user
  // named none.
  EXPECT_FALSE(p.in.parse.varlist_given);
  EXPECT_EQ(p.in.parse.first, 1);
  EXPECT_EQ(p.in.parse.last, 10);

  ASSERT_EQ(p.parse("c a in 2/-2 if a", kDefaults), 0);
  // The list keeps the typed order, c before a. In the range, -2 counts from the end, so the last
  // observation is 10 - 2 + 1 = 9.
  EXPECT_EQ(p.in.parse.varlist, (std::vector<int>{3, 1}));
  EXPECT_TRUE(p.in.parse.in_given && p.in.parse.if_given);
  EXPECT_EQ(p.in.parse.first, 2);
  EXPECT_EQ(p.in.parse.last, 9);

  // Groups are recorded as positions in the list.
  ASSERT_EQ(p.parse("(a b) (c)", kDefaults), 0);
  // An end is the position after the last member: the first group covers 0 and 1, the second only
  // 2.
  EXPECT_EQ(p.in.parse.group_starts, (std::vector<int>{0, 2}));
  EXPECT_EQ(p.in.parse.group_ends, (std::vector<int>{2, 3}));

  // using: the name is read with the file-name set and cut to 63 characters.
  auto optional_using = [](SyntaxDeclaration& d) { d.using_rule = SyntaxDeclaration::UsingRule::kOptional; };
  ASSERT_EQ(p.parse("using c:\\dir\\my-file.dta", optional_using), 0);
  EXPECT_EQ(p.in.parse.using_name, "c:\\dir\\my-file.dta");
  ASSERT_EQ(p.parse("using " + std::string(80, 'n'), optional_using), 0);
  EXPECT_EQ(p.in.parse.using_name, std::string(63, 'n'));
  ASSERT_EQ(p.parse("using", [](SyntaxDeclaration& d) {
              d.using_rule = SyntaxDeclaration::UsingRule::kOptionalDefaultAll;
            }), 0);
  EXPECT_EQ(p.in.parse.using_name, "*.*");

  // Trailing text left for the command stays unread.
  ASSERT_EQ(p.parse("a %9.2f", [](SyntaxDeclaration& d) { d.trailing_text_left = true; }), 0);
  // The percent sign is still the next token, so the command can read its format itself. Without
  // the declaration, text left over is refused as invalid.
  EXPECT_EQ(p.in.tok.next(), "%");
}

TEST(StandardParse, NewVariableListsWithTypesSkipsAndRanges) {
  Parser p;
  auto new_list = [](SyntaxDeclaration& d) {
    d.new_variables = true;
    d.skip_allowed = true;
  };
  // Each _skip puts -1 in the list and creates no variable: _skip(2) gives two, the plain one a
  // third. Numbering therefore goes on from 7 for w to 8 for s.
  ASSERT_EQ(p.parse("int x byte(y z) w _skip(2) _skip str12 s", new_list), 0);
  EXPECT_EQ(p.in.parse.varlist, (std::vector<int>{4, 5, 6, 7, -1, -1, -1, 8}));
  EXPECT_EQ(p.in.data.type(4), kTypeInt);
  EXPECT_EQ(p.in.data.type(5), kTypeByte);
  EXPECT_EQ(p.in.data.type(6), kTypeByte);
  EXPECT_EQ(p.in.data.type(7), kTypeFloat);  // the type word applied to the group only
  EXPECT_EQ(p.in.data.type(8), string_type(12));
  EXPECT_STREQ(p.in.data.var(8).format, "%12s");
  EXPECT_STREQ(p.in.data.var(4).format, "%8.0g");
  EXPECT_STREQ(p.in.data.var(7).format, "%9.0g");

  Parser q;
  // The leading part is what both names share up to a digit 1-9.
  ASSERT_EQ(q.parse("v1-v3:yes x09-x11 y01-y02 z0-z1 long k:lbl", new_list), 0);
  std::vector<std::string> names;
  // The three variables of the Parser come first, so the new ones start at 4 and the eleven names
  // end at 14, the number checked for k below.
  for (int v = 4; v <= q.in.data.K; ++v) names.push_back(q.in.data.var(v).name);
  // The number keeps its two digits when it carries, so x09 is followed by x10 and not by x010.
  EXPECT_EQ(names, (std::vector<std::string>{"v1", "v2", "v3", "x09", "x10", "x11", "y01", "y02", "z0", "z1", "k"}));
  // A label after a range applies to every variable in it, not only to the last one named.
  EXPECT_STREQ(q.in.data.var(5).value_label, "yes");
  EXPECT_STREQ(q.in.data.var(6).value_label, "yes");
  EXPECT_STREQ(q.in.data.var(14).value_label, "lbl");
  EXPECT_STREQ(q.in.data.var(14).format, "%10.0g");

  struct Refusal {
    const char* line;
    int rc;
    const char* message;
  };
  // A range needs the same leading part on both sides, nothing after the number, and an end above
  // its start; x1-x1 fails as x3-x1 does.
  const Refusal refusals[] = {
      {"_all", 101, "_all not allowed\n"},
      {"byte(x int y)", 101, "int not allowed\n"},
      {"x )", 101, ") not allowed\n"},
      {"x3-x1", 198, "invalid syntax\n"},
      {"x1-y3", 198, "invalid syntax\n"},
      {"a1b-a3b", 198, "invalid syntax\n"},
      {"x1-x1", 198, "invalid syntax\n"},
      {"a", 110, "a already defined\n"},
      {"_b", 198, "_b invalid varname\n"},
      {"str5 s:lbl", 181, "may not label strings\n"},
      {"byte(x", 198, "invalid syntax\n"},
  };
  for (const Refusal& r : refusals) {
    Parser s;
    EXPECT_EQ(s.parse(r.line, new_list), r.rc) << r.line;
    EXPECT_EQ(s.out, r.message) << r.line;
    EXPECT_EQ(s.in.data.K, 3) << r.line << ": the variables created before the failure are taken back";
  }
  Parser t;
  // The same word was accepted above, where skip_allowed was set; allowing new variables alone is
  // not enough.
  EXPECT_EQ(t.parse("_skip", [](SyntaxDeclaration& d) { d.new_variables = true; }), 101);
  EXPECT_EQ(t.out, "_skip not allowed\n");
}

TEST(StandardParse, OptionReaders) {
  Parser p;
  auto with_options = [](SyntaxDeclaration& d) { d.options = true; };
  // The missing parenthesis is found by the parse itself, before a reader asks for any option.
  ASSERT_EQ(p.parse(", nostop lab(one \"two three) n(1,.,-2) k(7) s(  ) bad(1 2", with_options), 100);
  EXPECT_EQ(p.out, ") required\n");

  ASSERT_EQ(p.parse(", nostop lab(one \"two  three\") n(1,.,-2) k(7) e() , late", with_options), 0);
  // The line says nostop, and the reader looking for stop takes the prefix as 0. Finding it also
  // marks it as used, so the second call returns its default of 1.
  EXPECT_EQ(switch_option(p.in, "stop", 1, 1), 0);
  EXPECT_EQ(switch_option(p.in, "stop", 1, 1), 1) << "consumed: the default again";
  // Quotes are dropped from the argument but the double blank inside them is kept. lab is accepted
  // because three letters are the minimum.
  EXPECT_EQ(string_option(p.in, "label", 3, 64, 5), "one two  three");
  double values[4] = {};
  // The return value is how many numbers were read. The true before the array lets a dot stand for
  // a missing value.
  ASSERT_EQ(number_list_option(p.in, "n", 1, 4, true, values), 3);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], kMissing);
  EXPECT_EQ(values[2], -2);
  EXPECT_EQ(integer_option(p.in, "keep", 1, 5), 7);
  EXPECT_EQ(string_option(p.in, "empty", 1, 64, 5), "") << "an empty argument stays unconsumed";
  // Every option no reader has used counts as an error. Both e and late are left over, but only
  // the first is named.
  EXPECT_EQ(check_options(p.in), 198);
  EXPECT_EQ(p.out, "e invalid\n");

  p.out.clear();
  reset_options(p.in);
  // The result is the position among the options, counted from 1: nostop, lab, n, k, e, late.
  EXPECT_EQ(find_option(p.in, "late", 4, false), 6);
  EXPECT_EQ(find_option(p.in, "nostop", 3, true), 0) << "wants an argument it does not have";

  ASSERT_EQ(p.parse(", k(3) n(1,x)", with_options), 0);
  // One bad element rejects the whole list. The option then stays unused, so check_options below
  // names it, while k, which was read, passes.
  EXPECT_EQ(number_list_option(p.in, "n", 1, 4, false, values), 0);
  EXPECT_EQ(integer_option(p.in, "k", 1, 9), 3);
  EXPECT_EQ(check_options(p.in), 198);
  EXPECT_EQ(p.out, "n invalid\n");

  std::string many = ",";
  for (int k = 0; k < 21; ++k) many += " o" + std::to_string(k);
  EXPECT_EQ(p.parse(many, with_options), 1001);
  EXPECT_EQ(p.out, "too many options\n");

  p.out.clear();
  // Both calls are compared with a single line of output: 9 is refused, and the bound 10 itself is
  // accepted without a message.
  EXPECT_EQ(range_check(p.in, 9, 10, 300, "linesize"), 198);
  EXPECT_EQ(range_check(p.in, 10, 10, 300, "linesize"), 0);
  EXPECT_EQ(p.out, "linesize must be between 10 and 300\n");
}

TEST(StandardParse, ByGroupsAndCrossproductData) {
  Parser p;
  // State 1 is the first group, where the line is parsed; state 2 further down is a later one. The
  // group is observations 3 to 4, which replaces the usual range of 1 to 10.
  p.in.by_state = 1;
  p.in.by_first = 3;
  p.in.by_last = 4;
  EXPECT_EQ(p.parse("a", kDefaults), 190);
  EXPECT_EQ(p.out, "\nrequest may not be combined with by\n");
  auto by = [](SyntaxDeclaration& d) { d.by_allowed = true; };
  ASSERT_EQ(p.parse("a", by), 0);
  EXPECT_EQ(p.in.parse.first, 3);
  EXPECT_EQ(p.in.parse.last, 4);
  EXPECT_EQ(p.parse("a in 1", by), 190);
  EXPECT_EQ(p.out, "'in' may not be combined with 'by'\n");
  // A later group reuses the first group's results without parsing again.
  ASSERT_EQ(p.parse("b", by), 0);
  p.in.by_state = 2;
  p.in.by_first = 5;
  p.in.by_last = 7;
  ASSERT_EQ(p.parse("this is not parsed", by), 0);
  // The list is still that of b, variable 2, from the parse before. Only the range follows the new
  // by_first and by_last.
  EXPECT_EQ(p.in.parse.varlist, (std::vector<int>{2}));
  EXPECT_EQ(p.in.parse.first, 5);
  EXPECT_EQ(p.in.parse.last, 7);

  Parser x;
  x.in.data.kind = DataKind::kCrossproduct;
  EXPECT_EQ(x.parse("a", [](SyntaxDeclaration& d) { d.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly; }), 210);
  EXPECT_EQ(x.out, "not possible on xp data\n");
  // The defaults accept an if on ordinary data but not on this kind; the command has to declare
  // kOptionalAlsoXp, as the last line does.
  EXPECT_EQ(x.parse("if a", kDefaults), 101);
  EXPECT_EQ(x.out, "if not allowed\n");
  EXPECT_EQ(x.parse("if a", [](SyntaxDeclaration& d) { d.if_rule = SyntaxDeclaration::IfRule::kOptionalAlsoXp; }), 0);
}

}  // namespace
}  // namespace korex
