// The expression compiler and evaluator against a small data set: values,
// strings, failures with their messages and return codes, observation
// dependence, by-groups and ranges, value-label constants, coefficients,
// and where an expression ends in a command line.
#include "korex/data/expression.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "korex/data/dataset.h"
#include "korex/interp/command_loop.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

// Counts the allocations of the whole test program, so that a test can
// check that evaluation allocates nothing.
static long g_allocations = 0;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// A request for zero bytes asks malloc for one, because malloc(0) may return null while operator
// new must return a valid pointer or throw. The library's array form of new calls this one by
// default, so the memory of std::vector and std::string is counted too.
void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the operator above came from malloc, so it must go back through free. The sized form
// is replaced as well because the compiler may call either one.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace korex {
namespace {

// Tests compare against this exactly. It also orders above the ordinary numbers tried below: ". >
// 1e300" is 1 and "3e100>." is 0.
constexpr double M = kMissing;

// Nothing is escaped, so the text must not contain a quote itself.
std::string quoted(const std::string& text) {
  std::string q = "\"";
  q.append(text).append("\"");
  return q;
}

// Each test gets a fresh interpreter holding five observations. The helpers leave the last
// compiled expression in e, and everything printed gathers in out, so a test that checks a message
// has to start from an empty out.
class Expr : public ::testing::Test {
 protected:
  void SetUp() override {
    in.console.screen.sink = [this](const char* b, size_t n) { out.append(b, n); };
    in.console.interrupted = [] { return false; };
    ASSERT_EQ(start_interpreter(in, StartupOptions{}, false), 0);
    DataSet& d = in.data;
    ASSERT_EQ(d.set_observations(5), 0);
    add("x", kTypeDouble, {1, 2, 3, 4, 5});
    add("z", kTypeFloat, {4, 9, M, 16, 0.5});
    add("w", kTypeInt, {10, 20, 30, 40, 50});
    ASSERT_EQ(d.new_variable("s", string_type(5)), 0);
    const char* texts[] = {"abc", "hello", "", "xyz", "ab"};
    for (int i = 0; i < 5; ++i) d.put_string(d.K, i + 1, texts[i]);
    // price and prio share the prefix "pri", so "pric" finds one variable while "pri" is
    // ambiguous.
    add("price", kTypeDouble, {7, 7, 7, 7, 7});
    add("prio", kTypeDouble, {1, 1, 1, 1, 1});
    // Name lookup sees only the first rollback_variables variables. Setting it to K makes all of
    // those added above visible; a test that adds another must raise it again.
    in.parse.rollback_variables = d.K;
    in.parse.first = 1;
    in.parse.last = 5;
    in.pools.clear();
    // Drops whatever startup printed, so that later comparisons with out see only the messages of
    // the expression under test.
    out.clear();
  }

  // Fills the newest variable, which has index K, from observation 1 upwards. The list must not be
  // longer than the five observations.
  void add(const char* name, uint8_t type, std::initializer_list<double> values) {
    ASSERT_EQ(in.data.new_variable(name, type), 0);
    int i = 1;
    for (double v : values) in.data.put_number(in.data.K, i++, v);
  }

  // Clearing the pools first gives each expression the full room for constants and strings. It
  // also discards the constants of expressions compiled earlier, so a test that keeps two alive
  // must call compile_expression itself.
  int compile(const std::string& text) {
    in.pools.clear();
    return compile_expression(in, e, text, 0, text.size());
  }
  // Compiles and evaluates in one step, with begin_evaluation restarting running sums. EXPECT is
  // used instead of ASSERT because a fatal assertion can only return from a void function; the
  // printed message is added to the failure text.
  double number(const std::string& text, int obs = 1) {
    EXPECT_EQ(compile(text), 0) << text << ": " << out;
    EXPECT_EQ(e.type, ResultType::kNumeric) << text;
    begin_evaluation(e);
    return eval_number(in, e, obs);
  }
  // The buffer has one byte more than kMaxString for the closing zero. The returned length has to
  // agree with strlen, which shows that the result is terminated at the right place.
  std::string string(const std::string& text, int obs = 1) {
    EXPECT_EQ(compile(text), 0) << text << ": " << out;
    EXPECT_EQ(e.type, ResultType::kString) << text;
    char buf[kMaxString + 1];
    int n = eval_string(in, e, obs, buf);
    EXPECT_EQ(size_t(n), std::strlen(buf)) << text;
    return buf;
  }

  Interp in;
  CompiledExpression e;
  std::string out;
};

struct NumberCase {
  const char* text;
  int obs;
  double expected;
};

// Missing is compared exactly, because a tolerance relative to so large a value would accept wrong
// numbers. For the rest the relative tolerance is 1e-13, and the added 1e-300 keeps it above zero
// when the expected value is 0.
void expect_value(double got, double expected, const char* text, int obs) {
  if (expected == M || got == M)
    EXPECT_EQ(got, expected) << text << " at " << obs;
  else
    EXPECT_NEAR(got, expected, 1e-13 * std::fabs(expected) + 1e-300) << text << " at " << obs;
}

// Powers group from the left, so 2^3^2 is 8^2 = 64, and unary minus binds tighter than ^, so -2^2
// is 4. "<" is applied before ">=": 3>=2<1 is 3>=0, which is 1, while (3>=2)<1 is 0. "&" goes
// before "|". Overflow gives missing whatever its sign, underflow gives 0, and missing counts as
// true in logic.
TEST_F(Expr, OperatorsAndPrecedence) {
  const NumberCase cases[] = {
      {"2+3*4", 1, 14},       {"2^3^2", 1, 64},         {"-2^2", 1, 4},          {"8/2/2", 1, 2},
      {"10-2-3", 1, 5},       {"1/0", 1, M},            {".+1", 1, M},           {". + 1", 1, M},
      {". > 1e300", 1, 1},    {".==.", 1, 1},           {"!.", 1, 0},            {"-.", 1, M},
      {"(-8)^(1/3)", 1, M},   {"(-2)^2", 1, 4},         {"(-2)^3", 1, -8},       {"(-2)^4", 1, M},
      {"0^0", 1, M},          {"0^2", 1, 0},            {"0^-1", 1, M},          {"2^0.5", 1, std::sqrt(2.0)},
      {"4^0", 1, 1},          {"2^-1", 1, 0.5},         {"2*-3", 1, -6},         {"2 * -3", 1, -6},
      {"2--3", 1, 5},         {"--3", 1, 3},            {"-(2+3)", 1, -5},       {"1.5e-3", 1, 0.0015},
      {"1.5e-3*2", 1, 0.003}, {"2e+2-1", 1, 199},       {"1D2", 1, 100},         {".5", 1, 0.5},
      {"1e999", 1, M},        {"1e-999", 1, 0},         {"10^400", 1, M},        {"1e300*1e300", 1, M},
      {"1+2==3", 1, 1},       {"1<2<3", 1, 1},          {"3>=2<1", 1, 1},        {"(3>=2)<1", 1, 0},
      {"1|0&0", 1, 1},        {"0&1|1", 1, 1},          {"2&.", 1, 1},           {"0|0", 1, 0},
      {"!0", 1, 1},           {"~5", 1, 0},             {"3!=3", 1, 0},          {"3~=4", 1, 1},
      {"2<=2", 1, 1},         {"2>2", 1, 0},            {"((((7))))", 1, 7},     {"[2]+(1)", 1, 3},
      {"  ( 2 + 3 ) * 2 ", 1, 10},
      {"1e300<.", 1, 1},      {"1e300*10", 1, 1e301},   {"-1e300*1e300", 1, M},  {"3e100>.", 1, 0},
  };
  for (const NumberCase& c : cases) expect_value(number(c.text, c.obs), c.expected, c.text, c.obs);
}

TEST_F(Expr, Functions) {
  // _rc and _result() read these interpreter fields, so they are set before the table is
  // evaluated.
  in.captured_rc = 7;
  in.result_table[1] = 42;
  // Fractional arguments are cut, so _result(1.9) reads entry 1, and an index outside the table
  // gives missing. autocode(0.6,4,0,2) splits 0..2 into four intervals of width 0.5 and returns
  // the upper end of the one that holds 0.6, which is 1; a value below the range gets the first
  // end, 0.5. recode returns the first listed bound not below the value, or the last bound when
  // the value exceeds them all.
  const NumberCase cases[] = {
      {"abs(-2.5)", 1, 2.5},
      {"abs(.)", 1, M},
      {"sqrt(16)", 1, 4},
      {"sqrt(-1)", 1, M},
      {"sqrt(0)", 1, 0},
      {"log(1)", 1, 0},
      {"log(0)", 1, M},
      {"log(-1)", 1, M},
      {"exp(0)", 1, 1},
      {"exp(711)", 1, M},
      {"exp(-710)", 1, 0},
      {"exp(.)", 1, M},
      {"sin(0)+cos(0)", 1, 1},
      {"atan(1)*4", 1, 3.141592653589793},
      {"int(-2.7)", 1, -2},
      {"int(2.7)", 1, 2},
      {"int(.)", 1, M},
      {"float(0.1)", 1, double(0.1f)},
      {"sign(-3)+10*sign(0)+100*sign(4)", 1, 99},
      {"sign(.)", 1, M},
      {"mod(-7,3)", 1, -1},
      {"mod(7,3)", 1, 1},
      {"mod(7.5,2)", 1, 1.5},
      {"mod(7,0)", 1, M},
      {"mod(.,2)", 1, M},
      {"max(1,.,3)", 1, 3},
      {"max(3,1,2)", 1, 3},
      {"min(.,.)", 1, M},
      {"min(3,1,2)", 1, 1},
      {"max(.,2)", 1, 2},
      {"cond(1,2,3)", 1, 2},
      {"cond(0,2,3)", 1, 3},
      {"cond(.,2,3)", 1, 2},
      {"recode(5,1,3,7)", 1, 7},
      {"recode(3,1,3,7)", 1, 3},
      {"recode(9,1,3,7)", 1, 7},
      {"recode(0,1,3)", 1, 1},
      {"recode(.,1,3)", 1, M},
      {"autocode(0.5,4,0,2)", 1, 0.5},
      {"autocode(1.9,4,0,2)", 1, 2},
      {"autocode(0.6,4,0,2)", 1, 1},
      {"autocode(-5,4,0,2)", 1, 0.5},
      {"autocode(1,0,0,2)", 1, M},
      {"autocode(1,1000,0,2)", 1, M},
      {"autocode(1,4,2,2)", 1, M},
      {"autocode(.,4,0,2)", 1, M},
      {"_pi", 1, 3.141592653589793},
      {"_cons", 1, 1},
      {"_rc", 1, 7},
      {"_result(1)", 1, 42},
      {"_result(1.9)", 1, 42},
      {"_result(0)", 1, M},
      {"_result(21)", 1, M},
      {"_result(-1)", 1, M},
      {"_result(.)", 1, M},
      {"normprob(0)", 1, 0.5},
      {"normprob(1.96)", 1, 0.9750021048517795},
      {"invnorm(0.975)", 1, 1.959963984540054},
      {"chiprob(1,3.84)", 1, 0.05004352124870519},
      {"tprob(10,2.228)", 1, 0.05001177181711133},
      {"fprob(1,10,4.96)", 1, 0.050087650566468196},
      {"length(\"hello\")", 1, 5},
      {"length(\"\")", 1, 0},
      {"real(\"12.5\")", 1, 12.5},
      {"real(\"1e3\")", 1, 1000},
      {"real(\" -3 \")", 1, -3},
      {"real(\"abc\")", 1, M},
      {"real(\"\")", 1, M},
      {"index(\"hello\",\"ll\")", 1, 3},
      {"index(\"hello\",\"z\")", 1, 0},
      {"index(\"hello\",\"\")", 1, 1},
      {"index(\"\",\"\")", 1, 0},
      {"\"abc\"<\"abd\"", 1, 1},
      {"\"b\">\"abc\"", 1, 1},
      {"\"a\"==\"a\"", 1, 1},
      {"\"A\"==\"a\"", 1, 0},
      {"\"a\"!=\"b\"", 1, 1},
      {"\"ab\"<=\"ab\"", 1, 1},
  };
  for (const NumberCase& c : cases) expect_value(number(c.text, c.obs), c.expected, c.text, c.obs);
}

TEST_F(Expr, VariablesAndSubscripts) {
  // A subscript replaces the current observation, so x[1] works even at observation 0, while plain
  // x at observation 6 is missing. Fractions are cut, so x[2.9] reads observation 2. A string read
  // outside the data is empty, hence length(s) is 0 at observation 9.
  const NumberCase cases[] = {
      {"x", 3, 3},           {"x*2+1", 2, 5},        {"z+1", 3, M},        {"sqrt(z)", 2, 3},
      {"w/x", 2, 10},        {"pric", 1, 7},         {"x[1]", 4, 1},       {"x[_n-1]", 1, M},
      {"x[_n-1]", 3, 2},     {"x[0]", 2, M},         {"x[_N]", 1, 5},      {"x[_N+1]", 1, M},
      {"x[2.9]", 1, 2},      {"x[-1]", 1, M},        {"x[.]", 1, M},       {"z[3]", 1, M},
      {"_n", 4, 4},          {"_N", 2, 5},           {"length(s)", 2, 5},  {"s==\"hello\"", 2, 1},
      {"x [2]", 1, 2},       {"x", 6, M},            {"x[1]", 0, 1},       {"length(s)", 9, 0},
  };
  for (const NumberCase& c : cases) expect_value(number(c.text, c.obs), c.expected, c.text, c.obs);
}

TEST_F(Expr, Strings) {
  // A negative start in substr counts from the end: -2 in "abcde" begins at "d", and -9 is moved
  // up to the first character. Start 0 gives an empty string, a missing length runs to the end,
  // and 2.9 is cut to 2 in both places.
  struct Case {
    const char* text;
    int obs;
    const char* expected;
  } cases[] = {
      {"\"ab\"+\"cd\"", 1, "abcd"},
      {"substr(\"abcde\",2,3)", 1, "bcd"},
      {"substr(\"abcde\",-2,5)", 1, "de"},
      {"substr(\"abcde\",-9,2)", 1, "ab"},
      {"substr(\"abcde\",0,2)", 1, ""},
      {"substr(\"abcde\",6,1)", 1, ""},
      {"substr(\"abcde\",2,0)", 1, ""},
      {"substr(\"abcde\",.,2)", 1, ""},
      {"substr(\"abcde\",2,.)", 1, "bcde"},
      {"substr(\"abcde\",2.9,2.9)", 1, "bc"},
      {"lower(\"AbC1\")", 1, "abc1"},
      {"upper(\"aBc\")", 1, "ABC"},
      {"string(3.5)", 1, "3.5"},
      {"string(1234567890)", 1, "1.23e+09"},
      {"string(-0.25)", 1, "-.25"},
      {"string(.)", 1, "."},
      {"s", 2, "hello"},
      {"s[1]", 3, "abc"},
      {"s[0]", 1, ""},
      {"s[_N+1]", 1, ""},
      {"s+\"!\"", 1, "abc!"},
      {"(s)", 4, "xyz"},
      {"\"a, b\"", 1, "a, b"},
  };
  for (const auto& c : cases) EXPECT_EQ(string(c.text, c.obs), c.expected) << c.text;

  // Strings that are too long are cut without an error, both a single literal of 90 characters and
  // a sum of 70 + 70 = 140.
  EXPECT_EQ(string(quoted(std::string(90, 'b'))), std::string(81, 'b'));
  EXPECT_EQ(string(quoted(std::string(70, 'a')).append("+").append(quoted(std::string(70, 'a')))), std::string(81, 'a'));
  EXPECT_EQ(string("\"a\"+(\"a\"+(\"a\"+(\"a\"+\"a\")))"), "aaaaa");  // five stacked strings fit
}

TEST_F(Expr, FailuresPrintTheirMessages) {
  std::string sums = "sum(x)+sum(x)+sum(x)+sum(x)+sum(x)+sum(x)";
  // The 51 constants are all different because equal ones share a slot and would not fill the
  // pool.
  std::string constants = "1";
  for (int i = 2; i <= 51; ++i) constants.append("+").append(std::to_string(i));
  // Four literals of 70 characters, each of another letter so that none can share storage with the
  // one before.
  std::string literals = "length(";
  for (char c = 'a'; c <= 'd'; ++c) literals.append(c == 'a' ? "" : "+").append(quoted(std::string(70, c)));
  literals.append(")");
  // 71 operands and 70 additions without a single constant, so the length of the code is what
  // fails and not the pool of literals.
  std::string long_code = "x";
  for (int i = 0; i < 70; ++i) long_code.append("+x");
  // Every "_n+(" leaves an operand waiting for the bracket to close, so 100 of them are pending at
  // the innermost _n. Using _n again avoids the limit on literals.
  std::string deep;
  for (int i = 0; i < 100; ++i) deep.append("_n+(");
  deep.append("_n").append(100, ')');
  // The codes group the failures: 198 syntax, 132 brackets and quotes, 133 unknown function, 130
  // limits, 109 types, 111 names. Balance is judged from left to right: "x]+(1" has as many
  // closing as opening brackets and still reports too many, because the first "]" closes nothing.
  struct Case {
    std::string text;
    int rc;
    const char* message;
  } cases[] = {
      {"", 198, "invalid syntax\n"},
      {"   ", 198, "invalid syntax\n"},
      {"2+", 198, "invalid syntax\n"},
      {"*2", 198, "invalid syntax\n"},
      {"2 3", 198, "invalid syntax\n"},
      {"()", 198, "invalid syntax\n"},
      {"2-+3", 198, "invalid syntax\n"},
      {"x=1", 198, "invalid syntax\n"},
      {"2x", 198, "invalid syntax\n"},
      {"1e", 198, "invalid syntax\n"},
      {"\"a\"\"b\"", 198, "invalid syntax\n"},
      {"\"a\":", 198, "invalid syntax\n"},
      {"1234567890123456789012345", 198, "invalid syntax\n"},
      {"abcdefghijkl", 198, "invalid syntax\n"},
      {"sqrt(1,2)", 198, "invalid syntax\n"},
      {"sqrt()", 198, "invalid syntax\n"},
      {"max(1)", 198, "invalid syntax\n"},
      {"max(1,)", 198, "invalid syntax\n"},
      {"uniform(1)", 198, "invalid syntax\n"},
      {"x(1)y", 198, "invalid syntax\n"},
      {"x)", 132, "too many ')' or ']'\n"},
      {"x]+(1", 132, "too many ')' or ']'\n"},
      {"(x", 132, "too few ')' or ']'\n"},
      {"x[1", 132, "too few ')' or ']'\n"},
      {"\"abc", 132, "too few quotes\n"},
      {"foo(1)", 133, "Unknown function foo()\n"},
      {"Sqrt(4)", 133, "Unknown function Sqrt()\n"},
      {sums, 130, "Too many SUMs\n"},
      {constants, 130, "too many literals\n"},
      {literals, 130, "too many literals\n"},
      {long_code, 130, "expression too long\n"},
      {deep, 130, "expression too long\n"},
      {"\"a\"+(\"a\"+(\"a\"+(\"a\"+(\"a\"+\"a\"))))", 130, "expression too long\n"},
      {"\"a\"+1", 109, "type mismatch\n"},
      {"\"a\"-\"b\"", 109, "type mismatch\n"},
      {"\"a\"&\"b\"", 109, "type mismatch\n"},
      {"-\"a\"", 109, "type mismatch\n"},
      {"!\"a\"", 109, "type mismatch\n"},
      {"sqrt(\"a\")", 109, "type mismatch\n"},
      {"length(1)", 109, "type mismatch\n"},
      {"substr(1,1,1)", 109, "type mismatch\n"},
      {"s*2", 109, "type mismatch\n"},
      {"x[\"a\"]", 109, "type mismatch\n"},
      {"nosuch", 111, "nosuch not found\n"},
      {"nosuch[1]", 111, "nosuch not found\n"},
      {"pri", 111, "pri ambiguous abbreviation\n"},
      {"abcdefghi", 198, "abcdefghi invalid name\n"},
      {"_b[x]", 301, "last estimates not found\n"},
  };
  for (const Case& c : cases) {
    // Output accumulates across compilations, and each message is compared as a whole.
    out.clear();
    EXPECT_EQ(compile(c.text), c.rc) << c.text;
    EXPECT_EQ(out, c.message) << c.text;
    // A failed compilation must not leave half-built code in e that a caller could go on to
    // evaluate.
    EXPECT_TRUE(e.empty()) << c.text;
  }
}

TEST_F(Expr, VariableOfTheRunningCommandIsNotVisible) {
  in.parse.rollback_variables = in.data.K - 1;  // prio was created by this command
  // prio is the last variable and now lies beyond the visible ones, so even its exact name is
  // reported as not found.
  EXPECT_EQ(compile("prio+1"), 111);
  EXPECT_EQ(out, "prio not found\n");
}

TEST_F(Expr, PoolsAreShared) {
  ASSERT_EQ(compile("1+1+2*1"), 0);
  // The three 1s take one slot and the 2 takes another.
  EXPECT_EQ(in.pools.constant_count, 2);
  ASSERT_EQ(compile("\"ab\"+\"ab\"+\"c\""), 0);
  EXPECT_EQ(in.pools.string_bytes, 5);
  // A second expression of the same command reuses the first one's constants.
  CompiledExpression other;
  std::string text = "x>1";
  // Calls compile_expression directly because the helper would clear the pools in between. The
  // string expression before it left no numeric constants, so the single 1 shared by both
  // expressions makes the count 1.
  ASSERT_EQ(compile_expression(in, other, text, 0, text.size()), 0);
  std::string more = "x+1";
  ASSERT_EQ(compile_expression(in, e, more, 0, more.size()), 0);
  EXPECT_EQ(in.pools.constant_count, 1);
  EXPECT_EQ(eval_number(in, e, 2), 3);
}

TEST_F(Expr, DependenceOnTheObservation) {
  // A fixed subscript such as x[1] gives the same value everywhere, while x[w] follows w. sum,
  // group and uniform count as dependent even with constant arguments, since their result can
  // change from one observation to the next.
  struct Case {
    const char* text;
    bool depends;
  } cases[] = {
      {"2+2", false},        {"x", true},           {"_n>0", true},      {"_N", false},
      {"x[1]", false},       {"x[_n]", true},       {"x[w]", true},      {"sum(1)", true},
      {"uniform()", true},   {"group(2)", true},    {"_result(1)", false}, {"_rc+_cons", false},
      {"s==\"a\"", true},    {"length(\"a\")", false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(compile(c.text), 0) << c.text;
    EXPECT_EQ(e.depends_on_observation, c.depends) << c.text;
  }
}

TEST_F(Expr, ByGroupRangeSumsAndGroups) {
  // The by-group 2..4.
  in.by_state = 1;
  in.by_first = 2;
  in.by_last = 4;
  in.parse.first = 2;
  in.parse.last = 4;
  // Positions are relative to the group: observation 3 has _n = 3 - 2 + 1 = 2, _N is 4 - 2 + 1 =
  // 3, and x[1] reads observation 2. x[4] is missing although the data has an observation 5,
  // because subscripts may not leave the group.
  const NumberCase group_cases[] = {
      {"_n", 3, 2}, {"_N", 3, 3}, {"x[1]", 3, 2}, {"x[0]", 3, M}, {"x[4]", 3, M}, {"x[_n+1]", 4, M}, {"x[_n-1]", 2, M},
  };
  for (const NumberCase& c : group_cases) expect_value(number(c.text, c.obs), c.expected, c.text, c.obs);
  EXPECT_EQ(string("s[3]", 2), "xyz");
  EXPECT_EQ(string("s[4]", 2), "");

  // Without by, an in range 2..5: _n still counts in the whole data.
  in.by_state = 0;
  in.parse.first = 2;
  in.parse.last = 5;
  expect_value(number("_n", 3), 3, "_n", 3);
  // The range has four observations, so group(2) makes two groups of two. At observation 4 the
  // result is 2*100 + (2+3+4) = 209. The sum carries over between calls, so observations must be
  // evaluated in ascending order.
  ASSERT_EQ(compile("group(2)*100 + sum(x)"), 0);
  begin_evaluation(e);
  const double expected[] = {102, 105, 209, 214};  // groups 1 1 2 2, sums 2 5 9 14
  for (int obs = 2; obs <= 5; ++obs) EXPECT_EQ(eval_number(in, e, obs), expected[obs - 2]) << obs;
  expect_value(number("group(0)", 2), M, "group(0)", 2);
  expect_value(number("group(.)", 2), M, "group(.)", 2);

  // A missing value adds nothing to a running sum; begin_evaluation restarts it.
  in.parse.first = 1;
  ASSERT_EQ(compile("sum(z)"), 0);
  for (int round = 0; round < 2; ++round) {
    begin_evaluation(e);
    // Observation 3 of z is missing, so 13 appears twice. The second round must give the same
    // numbers, which it would not if the first round's total of 29.5 were still there.
    const double sums[] = {4, 13, 13, 29, 29.5};
    for (int obs = 1; obs <= 5; ++obs) EXPECT_EQ(eval_number(in, e, obs), sums[obs - 1]) << obs;
  }
  // A sum that overflows stays missing.
  ASSERT_EQ(compile("sum(cond(_n<3, 1.5e308, 1e90))"), 0);
  begin_evaluation(e);
  // 1.5e308 still fits a double, but adding it again at observation 2 exceeds the largest one. The
  // 1e90 terms from observation 3 on must not turn the sum back into a number.
  EXPECT_EQ(eval_number(in, e, 1), 1.5e308);
  for (int obs = 2; obs <= 5; ++obs) EXPECT_EQ(eval_number(in, e, obs), M) << obs;
}

TEST_F(Expr, ConditionAndResultTypes) {
  // if_expr is still empty here, and an empty condition selects every observation.
  EXPECT_TRUE(eval_condition(in, 1));  // no condition
  std::string cond = "x>2";
  ASSERT_EQ(compile_expression(in, in.if_expr, cond, 0, cond.size()), 0);
  EXPECT_FALSE(eval_condition(in, 2));
  EXPECT_TRUE(eval_condition(in, 3));
  std::string missing_cond = "z";
  ASSERT_EQ(compile_expression(in, in.if_expr, missing_cond, 0, missing_cond.size()), 0);
  EXPECT_TRUE(eval_condition(in, 3));  // missing counts as true
  // The wrong evaluator gives missing or empty.
  ASSERT_EQ(compile("s"), 0);
  EXPECT_EQ(eval_number(in, e, 1), M);
  ASSERT_EQ(compile("x"), 0);
  // The buffer starts with text so that the check proves eval_string writes an empty string
  // instead of leaving it untouched.
  char buf[kMaxString + 1] = "junk";
  EXPECT_EQ(eval_string(in, e, 1, buf), 0);
  EXPECT_STREQ(buf, "");
}

TEST_F(Expr, ValueLabelConstants) {
  // A set "mlab": 1 "low", 2 "high".
  BlockId b = in.store.create("mlab", kBlockValueLabels, 2, 2 + 2 * 2 + 2 * 8);
  ASSERT_NE(b, kNoBlock);
  // Layout of the block: a 2-byte count, the 2-byte values, then 8 bytes per label, so 2 + 2*2 +
  // 2*8 = 22 with labels at offsets 6 and 14. Zero filling pads the short labels, as the copies
  // below bring no closing zero.
  uint8_t data[22] = {};
  int16_t n = 2, v1 = 1, v2 = 2;
  std::memcpy(data, &n, 2);
  std::memcpy(data + 2, &v1, 2);
  std::memcpy(data + 4, &v2, 2);
  std::memcpy(data + 6, "low", 3);
  std::memcpy(data + 14, "high", 4);
  in.store.write(b, 0, data, sizeof data);
  expect_value(number("\"high\":mlab"), 2, "high", 1);
  expect_value(number("\"low\":mlab+10"), 11, "low", 1);
  EXPECT_EQ(out, "");
  // An unknown label is not a compile error: number() still expects return code 0, the value
  // becomes missing, and only a note is printed. The same holds for an unknown set.
  expect_value(number("\"none\":mlab"), M, "none", 1);
  EXPECT_EQ(out, "(none not found)\n");
  out.clear();
  expect_value(number("\"high\":nolab"), M, "nolab", 1);
  EXPECT_EQ(out, "(high not found)\n");
}

TEST_F(Expr, CoefficientsOfTheLastEstimation) {
  // y = 3 + 2x exactly.
  add("y", kTypeDouble, {5, 7, 9, 11, 13});
  // y was added after SetUp, so it has to be made visible before the command names it.
  in.parse.rollback_variables = in.data.K;
  in.tok.set_line("quietly regress y x");
  run_line(in);
  if (in.return_code != 0) GTEST_SKIP() << "regress is not available: " << out;
  // Running a command goes through the same parse state, so the visible variables and the range
  // are set again for the expressions that follow.
  in.parse.rollback_variables = in.data.K;
  in.parse.first = 1;
  in.parse.last = 5;
  out.clear();
  expect_value(number("_b[x]"), 2, "_b[x]", 1);
  expect_value(number("_coef[ _cons ]"), 3, "_coef[_cons]", 1);
  // At observation 4 this is 3 + 2*4 = 11.
  expect_value(number("_b[_cons]+_b[x]*x", 4), 11, "prediction", 4);
  ASSERT_EQ(compile("_b[x]"), 0);
  EXPECT_FALSE(e.depends_on_observation);
  // w exists in the data but was not in the regression, so it has no coefficient.
  EXPECT_EQ(compile("_b[w]"), 111);
  EXPECT_EQ(out, "w not found\n");
}

TEST(BlockEvaluation, EqualsOneObservationAtATime) {
  // Several blocks, the last one partial; cells compared to the bit.
  Interp in;
  std::string out;
  in.console.screen.sink = [&out](const char* b, size_t n) { out.append(b, n); };
  in.console.interrupted = [] { return false; };
  ASSERT_EQ(start_interpreter(in, StartupOptions{}, false), 0);
  constexpr int kN = 600;  // more than one block of the evaluator
  ASSERT_EQ(in.data.set_observations(kN), 0);
  ASSERT_EQ(in.data.new_variable("x", kTypeDouble), 0);
  ASSERT_EQ(in.data.new_variable("b", kTypeByte), 0);
  for (int i = 1; i <= kN; ++i) {
    // x is negative up to observation 39, exactly 0 at observation 40 and missing at every
    // seventh, while b runs through 0 to 4. That gives the expressions below negative roots, zero
    // divisors, zero bases and missing operands.
    in.data.put_number(1, i, i % 7 == 0 ? M : i * 0.5 - 20);
    in.data.put_number(2, i, i % 5);
  }
  in.parse.rollback_variables = in.data.K;
  // This range is deliberately smaller than the data. group() depends on it, and both evaluators
  // must agree outside it too.
  in.parse.first = 3;
  in.parse.last = 97;
  const char* texts[] = {
      "2*x + sqrt(x) - x*b", "sum(x)+sum(b)", "uniform()", "group(7)*_n-_N", "max(x,b,.)+min(b,x)",
      "recode(x,-10,0,10)", "cond(b,x,-x)", "x^b", "mod(x,b)", "x>b | x==. & b<3", "_pi*_rc+_cons", "exp(-x)",
      // A constant exponent takes one branch for the block: each case of
      // the power rule, with zero bases of both signs (-x is -0 at x = 0).
      "x^0", "x^1", "(-x)^1", "x^2", "(-x)^3", "x^3", "x^0.5", "(-x)^-1", "x^.", "0^x", "x^-2.5",
      "x*1e300*1e10-x/0", "-x^2+b^(x>0)", "sqrt(-x)",
  };
  for (const char* text : texts) {
    std::string t = text;
    CompiledExpression one, block;
    // The pools are cleared once for the pair, because both expressions must keep their constants
    // until the comparison is done.
    in.pools.clear();
    ASSERT_EQ(compile_expression(in, one, t, 0, t.size()), 0) << text;
    ASSERT_EQ(compile_expression(in, block, t, 0, t.size()), 0) << text;
    ASSERT_TRUE(block.runs_in_blocks) << text;
    // One slot for each observation from 0 to kN + 1, so that values[i] belongs to observation i.
    double values[kN + 2];
    in.rng.seed(5);
    begin_evaluation(block);
    ASSERT_TRUE(eval_numbers(in, block, 0, kN + 1, values)) << text;  // past both ends too
    // The same seed before each evaluator makes uniform() draw the same sequence, and the draws
    // must also be handed out in the same order.
    in.rng.seed(5);
    begin_evaluation(one);
    for (int i = 0; i <= kN + 1; ++i) {
      double expected = eval_number(in, one, i);
      // Comparing bits tells -0 from 0, which an ordinary comparison treats as equal.
      EXPECT_EQ(std::bit_cast<uint64_t>(values[i]), std::bit_cast<uint64_t>(expected)) << text << " at " << i;
    }
  }
  // These must be refused, so that callers fall back to one observation at a time. With two
  // uniform() calls, a block that finished one call before the other would hand out the random
  // numbers in a different order.
  for (const char* text : {"x[_n-1]", "length(\"a\")", "\"a\"==\"b\"", "uniform()+2*uniform()"}) {
    std::string t = text;
    CompiledExpression e;
    ASSERT_EQ(compile_expression(in, e, t, 0, t.size()), 0) << text;
    EXPECT_FALSE(e.runs_in_blocks) << text;
    double v = 0;
    EXPECT_FALSE(eval_numbers(in, e, 1, 1, &v)) << text;
  }
}

TEST_F(Expr, EvaluationAllocatesNothing) {
  const char* texts[] = {"2*x + sqrt(z) - x*z", "s+\"!\"==substr(s,1,2)+string(x)", "sum(x)+x[_n-1]+uniform()",
                         "upper(lower(s))+string(normprob(x))", "max(x,z,w)+recode(x,1,2)+length(s)"};
  for (const char* text : texts) {
    ASSERT_EQ(compile(text), 0) << text;
    char buf[kMaxString + 1];
    double values[5];
    // Read after compiling and declaring the buffers, so that only evaluation is measured.
    long before = g_allocations;
    begin_evaluation(e);
    for (int obs = 1; obs <= 5; ++obs) {
      if (e.type == ResultType::kString)
        eval_string(in, e, obs, buf);
      else
        eval_number(in, e, obs);
    }
    // Also called for the string expression and those with subscripts, since refusing must not
    // allocate either.
    eval_numbers(in, e, 1, 5, values);
    EXPECT_EQ(g_allocations, before) << text;
  }
}

TEST(RandomNumbers, SequenceAndSeed) {
  RandomGenerator r;
  // A new generator starts as if seeded with 1000, at state 1001. One step takes the state to
  // 69138069, and the result is the state divided by 2^31.
  EXPECT_EQ(r.next(), 69138069 / 2147483648.0);
  double second = r.next();
  r.seed(1000);
  EXPECT_EQ(r.state, 1001u);
  EXPECT_EQ(r.next(), 69138069 / 2147483648.0);
  EXPECT_EQ(r.next(), second);
  const struct {
    long seed;
    uint32_t state;
  } seeds[] = {{0, 1001}, {1000, 1001}, {-6, 7}, {7, 7}, {-1, 1}, {2147483647, 2147483647u}};
  // Each row fits one rule: take the absolute value, with 0 read as 1000, and set the lowest bit.
  // So -6 becomes 6 and then 7, while 7 is already odd and stays.
  for (const auto& s : seeds) {
    r.seed(s.seed);
    EXPECT_EQ(r.state, s.state) << s.seed;
  }
  for (int i = 0; i < 1000; ++i) {
    double u = r.next();
    ASSERT_GE(u, 0);
    ASSERT_LT(u, 1);
  }
}

TEST_F(Expr, UniformUsesTheInterpretersGenerator) {
  in.rng.state = 1001;
  EXPECT_EQ(number("uniform()"), 69138069 / 2147483648.0);
  // Exactly one step was taken, so neither compiling nor begin_evaluation draws a number.
  EXPECT_EQ(in.rng.state, 69138069u);
}

TEST(ExpressionExtent, WhereExpressionsEnd) {
  struct Case {
    const char* line;
    size_t start;
    // kQualifier ends at a comma or at the words if, in or using, but not inside brackets, quotes
    // or a longer name such as xin. kDisplayItem also ends where a complete operand is followed by
    // the start of another: "2 + 2" is one item, "2+2 "a"" is two. After a blank, "(" continues a
    // function name but not a variable, so "sqrt (4)" stays whole and "x (1)" ends after x.
    ExpressionEnd mode;
    // Offset just past the expression, counted from the beginning of the line and not from start.
    // Blanks before the stopping word or comma belong to the expression: "x+1 if y>2" gives 4. A
    // start beyond the line gives the line's length.
    size_t end;
  } cases[] = {
      {"x+1 if y>2", 0, ExpressionEnd::kQualifier, 4},
      {"x+1, replace", 0, ExpressionEnd::kQualifier, 3},
      {"max(a,b), c", 0, ExpressionEnd::kQualifier, 8},
      {"\"a,b\"+c, d", 0, ExpressionEnd::kQualifier, 7},
      {"x in 1/5", 0, ExpressionEnd::kQualifier, 2},
      {"xin + 1", 0, ExpressionEnd::kQualifier, 7},
      {"(x if y)", 0, ExpressionEnd::kQualifier, 8},
      {"a+b using f", 0, ExpressionEnd::kQualifier, 4},
      {"\"a\"if x", 0, ExpressionEnd::kQualifier, 3},
      {"\"unclosed, x", 0, ExpressionEnd::kQualifier, 12},
      {"y = x*2 if x", 4, ExpressionEnd::kQualifier, 8},
      {"x) , y", 0, ExpressionEnd::kQualifier, 3},
      {"2 3", 0, ExpressionEnd::kQualifier, 3},
      {"\"a\" 2+2", 0, ExpressionEnd::kDisplayItem, 3},
      {"2+2 \"a\"", 0, ExpressionEnd::kDisplayItem, 3},
      {"2 + 2", 0, ExpressionEnd::kDisplayItem, 5},
      {"x - 1", 0, ExpressionEnd::kDisplayItem, 5},
      {"x[1] y", 0, ExpressionEnd::kDisplayItem, 4},
      {"(1) (2)", 0, ExpressionEnd::kDisplayItem, 3},
      {"2 %9.2f 3", 0, ExpressionEnd::kDisplayItem, 1},
      {"2,3", 0, ExpressionEnd::kDisplayItem, 1},
      {"2  ,3", 0, ExpressionEnd::kDisplayItem, 3},
      {"max(1, 2) _skip(2)", 0, ExpressionEnd::kDisplayItem, 9},
      {"sqrt( 4 )", 0, ExpressionEnd::kDisplayItem, 9},
      {"a \"b c\" d", 2, ExpressionEnd::kDisplayItem, 7},
      {"sqrt (4) 1", 0, ExpressionEnd::kDisplayItem, 8},
      {"x [1] 1", 0, ExpressionEnd::kDisplayItem, 5},
      {"x (1)", 0, ExpressionEnd::kDisplayItem, 1},
      {"x", 5, ExpressionEnd::kQualifier, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(expression_extent(c.line, c.start, c.mode), c.end) << c.line << " from " << c.start;
}

}  // namespace
}  // namespace korex
