// Kernels of the interpreter core where a fault hides behind ordinary
// sessions: the tokenizer, narrowing into cells, the output streams, the
// named-block store, the error reporter and the timer line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "korex/data/dataset.h"
#include "korex/interp/blockstore.h"
#include "korex/interp/command_loop.h"
#include "korex/interp/console.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "korex/interp/startup.h"
#include "korex/interp/tokenizer.h"
#include "platform/interrupt.h"

namespace korex {
namespace {

// An interpreter whose screen is captured.
struct Session {
  // The sink and the interrupt stub go in before start_interpreter, so whatever startup prints
  // lands in out and is cleared, and a test sees only its own output. The sink captures this, so a
  // Session must stay where it was built and must not be copied or moved.
  Session() {
    in.console.screen.sink = [this](const char* b, size_t n) { out.append(b, n); };
    in.console.interrupted = [] { return false; };
    start_interpreter(in, StartupOptions{}, false);
    out.clear();
  }
  Interp in;
  std::string out;
};

// Collects tokens until next returns an empty string, which marks the end of the line. Every call
// uses the same delimiter set, so a case shows one set on its own.
std::vector<std::string> tokens(std::string_view line, Delimiters set) {
  Tokenizer t;
  t.set_line(line);
  std::vector<std::string> result;
  for (;;) {
    std::string s = t.next(set);
    if (s.empty()) break;
    result.push_back(s);
  }
  return result;
}

TEST(Tokenizer, SplitsLinesByItsDelimiterSets) {
  struct Case {
    const char* line;
    Delimiters set;
    std::vector<std::string> expected;
  };
  // A quoted token keeps its opening quote and loses the closing one, which lets a caller tell "a
  // b" in quotes from a plain word. It also makes the empty quoted text come back as a lone quote,
  // distinct from the empty token that ends the line. The same -3/l splits after the sign under
  // kStandard but keeps -3 whole under kNumeric.
  const Case cases[] = {
      {"  list  x y ", Delimiters::kStandard, {"list", "x", "y"}},
      {"x<=1 < = y", Delimiters::kStandard, {"x", "<=", "1", "<", "=", "y"}},
      {"a==b!=c~=d>=e", Delimiters::kStandard, {"a", "==", "b", "!=", "c", "~=", "d", ">=", "e"}},
      {"\"a b\" c", Delimiters::kStandard, {"\"a b", "c"}},
      {"\"unterminated text", Delimiters::kStandard, {"\"unterminated text"}},
      {"\"\"x", Delimiters::kStandard, {"\"", "x"}},
      {"in -3/l", Delimiters::kStandard, {"in", "-", "3", "/", "l"}},
      {"-3/l", Delimiters::kNumeric, {"-3", "/", "l"}},
      {"1e+5,2", Delimiters::kNumeric, {"1e+5", ",", "2"}},
      {"c:\\dir\\f-1.dta, replace", Delimiters::kFileName, {"c:\\dir\\f-1.dta", ",", "replace"}},
      {"a b)c", Delimiters::kArgument, {"a", "b", ")", "c"}},
      {"a,b c", Delimiters::kBlank, {"a,b", "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.line, c.set), c.expected) << c.line;
}

TEST(Tokenizer, LongRunsAreCutAtOneHundredCharacters) {
  // The cut loses nothing: 150 characters give a token of 100, then one of the remaining 50, and
  // the word after the blank still follows as the third.
  std::string word(150, 'w');
  std::vector<std::string> t = tokens(word + " z", Delimiters::kStandard);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0], std::string(100, 'w'));
  EXPECT_EQ(t[1], std::string(50, 'w'));
  EXPECT_EQ(t[2], "z");
}

TEST(Tokenizer, PushBackReturnsTheSameTokenUntilTheCursorMoves) {
  Tokenizer t;
  t.set_line("alpha beta");
  EXPECT_EQ(t.next(), "alpha");
  t.unread();
  EXPECT_FALSE(t.at_end());
  EXPECT_EQ(t.next(), "alpha");
  EXPECT_EQ(t.next(), "beta");
  // beta is now pending. If moving the cursor left it pending, the next call would return beta
  // again instead of alpha.
  t.unread();
  t.set_cursor(0);  // clears the push-back
  EXPECT_EQ(t.next(), "alpha");
}

TEST(Tokenizer, NumbersAndIntegers) {
  struct Case {
    const char* text;
    bool number_ok;
    double number;
    bool integer_ok;
    long integer;
  };
  // An integer must be written as one: 1e3 is 1000 to parse_number, yet parse_integer refuses it
  // because of the exponent, as it refuses .5. D works as an exponent letter as well as e. The
  // integer range ends at 2147483647; one more is still a good number but no integer.
  const Case cases[] = {
      {"12", true, 12, true, 12},
      {"-7", true, -7, true, -7},
      {"+3", true, 3, true, 3},
      {".5", true, 0.5, false, 0},
      {"1e3", true, 1000, false, 0},
      {"2D2", true, 200, false, 0},
      {"1e", false, 0, false, 0},
      {".", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {"12x", false, 0, false, 0},
      {"2147483647", true, 2147483647.0, true, 2147483647},
      {"2147483648", true, 2147483648.0, false, 0},
      {"99999999999999999999", true, 1e20, false, 0},
  };
  for (const Case& c : cases) {
    double x = 0;
    long n = 0;
    EXPECT_EQ(parse_number(c.text, &x), c.number_ok) << c.text;
    // The output value is compared only when the parse succeeds; after a refusal the test demands
    // nothing of it.
    if (c.number_ok) {
      EXPECT_DOUBLE_EQ(x, c.number) << c.text;
    }
    EXPECT_EQ(parse_integer(c.text, &n), c.integer_ok) << c.text;
    if (c.integer_ok) {
      EXPECT_EQ(n, c.integer) << c.text;
    }
  }
}

// The arguments are the typed text, the full word and the fewest letters accepted. Case matters,
// and a typed text that runs past the end of the word fails even though it begins with the whole
// word.
TEST(Abbreviation, MinimumLengthPrefixNotLongerThanTheWord) {
  EXPECT_TRUE(abbreviates("su", "summarize", 2));
  EXPECT_FALSE(abbreviates("s", "summarize", 2));
  EXPECT_FALSE(abbreviates("summarizex", "summarize", 2));
  EXPECT_FALSE(abbreviates("SU", "summarize", 2));
  EXPECT_TRUE(abbreviates("KOREX", "KOREX", 5));
}

// Storing a double into each storage type: the narrowing decides by the
// binary exponent, so float keeps neither 1e38 (above 2^124) nor 1e-37
// (below 2^-120).
TEST(Narrowing, StoredValuesReadBackByTheRulesOfEachType) {
  Session s;
  DataSet& d = s.in.data;
  ASSERT_EQ(d.set_observations(2), 0);
  struct Case {
    uint8_t type;
    double stored;
    double read_back;
  };
  const double m = kMissing;
  // The integer types cut toward zero, so 2.7 gives 2 and -3.99 gives -3. The highest value of
  // each is not available for data: 127 in a byte, 32767 in an int and 2147483647 in a long read
  // back as missing, while one less is kept. For float the edges are exact powers: 2^124 survives
  // and 2^125 turns missing, 2^-120 survives and 2^-121 becomes 0. kMissing itself must come back
  // as kMissing from every type.
  const Case cases[] = {
      {kTypeByte, 127, m},          {kTypeByte, 126, 126},
      {kTypeByte, -127, -127},      {kTypeByte, -128, m},
      {kTypeByte, 300, m},          {kTypeByte, 2.7, 2},
      {kTypeInt, 32767, m},         {kTypeInt, 32766, 32766},
      {kTypeInt, -32767, -32767},   {kTypeInt, 2.5, 2},
      {kTypeInt, -2.5, -2},         {kTypeInt, 3.99, 3},
      {kTypeInt, -3.99, -3},        {kTypeInt, 40000, m},
      {kTypeLong, 2147483647, m},   {kTypeLong, -2147483647, -2147483647},
      {kTypeLong, 2147483646, 2147483646}, {kTypeLong, -2147483648.0, m},
      {kTypeFloat, 1e38, m},        {kTypeFloat, 1e39, m},
      {kTypeFloat, 1e-37, 0},       {kTypeFloat, 1e-40, 0},
      {kTypeFloat, std::ldexp(1.0, 125), m},
      {kTypeFloat, std::ldexp(1.0, 124), std::ldexp(1.0, 124)},
      {kTypeFloat, std::ldexp(1.0, -120), std::ldexp(1.0, -120)},
      {kTypeFloat, std::ldexp(1.0, -121), 0},
      {kTypeFloat, 0.5, 0.5},       {kTypeFloat, -1.25, -1.25},
      {kTypeDouble, 1e300, 1e300},  {kTypeDouble, -0.1, -0.1},
      {kTypeByte, m, m},            {kTypeInt, m, m},
      {kTypeLong, m, m},            {kTypeFloat, m, m},
      {kTypeDouble, m, m},
  };
  int k = 0;
  for (const Case& c : cases) {
    std::string name = "v" + std::to_string(++k);
    ASSERT_EQ(d.new_variable(name, c.type), 0);
    // Variables are numbered from 1, so right after a creation K is the number of the new one.
    int v = d.K;
    d.put_number(v, 1, c.stored);
    EXPECT_EQ(d.get_number(v, 1), c.read_back) << "type " << int(c.type) << " value " << c.stored;
    // Dropping the variable lets every case start from an empty list, so the length of the case
    // table cannot run into the limits on variables or record width.
    d.truncate_variables(0);
  }
}

TEST(Cells, StringsFillTheirWidthAndSwapsMoveOnlyTheIndex) {
  Session s;
  DataSet& d = s.in.data;
  ASSERT_EQ(d.set_observations(2), 0);
  ASSERT_EQ(d.new_variable("s", string_type(5)), 0);
  ASSERT_EQ(d.new_variable("x", kTypeInt), 0);
  char buf[96];
  // Five characters fill a string_type(5) cell completely, leaving no byte for a terminator, so
  // get_string has to add one in buf for the comparison to hold.
  d.put_string(1, 1, "abcde");
  d.get_string(1, 1, buf);
  EXPECT_STREQ(buf, "abcde");
  // The explicit length 5 passes the zero bytes along; without it the view would stop at the first
  // one and the padded case would not be tested.
  d.put_string(1, 2, std::string_view("ab\0\0\0", 5));
  d.get_string(1, 2, buf);
  EXPECT_STREQ(buf, "ab");
  d.get_string(2, 1, buf);  // numeric: empty
  EXPECT_STREQ(buf, "");
  d.put_number(2, 1, 10);
  d.put_number(2, 2, 20);
  // The address tells an index swap from a copy. Had the bytes been exchanged, both values would
  // read the same, but record(2) would not give this address.
  const uint8_t* first = d.record(1);
  d.swap_observations(1, 2);
  EXPECT_EQ(d.get_number(2, 1), 20);
  EXPECT_EQ(d.get_number(2, 2), 10);
  EXPECT_EQ(d.record(2), first);  // the record stayed where it was
}

// Records sit closer than the width limit and spread out as variables come:
// every cell must survive each move, whatever order the index has put the
// records in, the observations built past N included.
TEST(Cells, RecordsSpreadForNewVariablesWithEveryCellKept) {
  struct Case {
    bool large;
    int observations, variables;
  } cases[] = {{false, 3000, 24}, {true, 3000, 24}, {true, 600000, 8}};  // the last moves in waves
  for (const Case& c : cases) {
    const bool large = c.large;
    SCOPED_TRACE(std::string(large ? "large-data mode, " : "default mode, ") + std::to_string(c.observations));
    Interp in;
    in.console.screen.sink = [](const char*, size_t) {};
    StartupOptions options;
    options.large_data = large;
    ASSERT_EQ(start_interpreter(in, options, false), 0);
    DataSet& d = in.data;
    const int kObs = c.observations;
    // These observations lie past N: make_room provides their records without raising the count,
    // and their cells have to survive the moves as well.
    constexpr int kBuilt = 7;
    ASSERT_EQ(d.set_observations(kObs), 0);
    ASSERT_EQ(d.make_room(kObs + kBuilt), 0);
    // id[i]: the row of values observation i holds, as the swaps move rows.
    std::vector<int> id(kObs + kBuilt + 1);
    for (int i = 1; i <= kObs + kBuilt; ++i) id[size_t(i)] = i;
    // Each cell gets a number computed from its variable and row, for example 20019 for variable 2
    // and row 5. The largest, 8 * 10007 + 600007 = 680063, fits a long, so cells of both types
    // must read back exactly.
    auto value = [](int v, int row) { return double(v * 10007 + row); };
    // Swaps the observation and its entry in id together. A swap made on the data set alone would
    // make the later comparisons fail.
    auto swap = [&](int i, int j) {
      d.swap_observations(i, j);
      std::swap(id[size_t(i)], id[size_t(j)]);
    };
    for (int v = 1; v <= c.variables; ++v) {
      // Every third variable is a long and the others are doubles, so the record grows by unequal
      // steps.
      ASSERT_EQ(d.new_variable("v" + std::to_string(v), v % 3 ? kTypeDouble : kTypeLong), 0);
      ASSERT_GE(d.record_stride(), size_t(d.used_width()));
      // Earlier swaps have already reordered the rows, so the value is chosen by id[i] and not by
      // i. That way the new variable belongs to the same row as the older cells of the
      // observation.
      for (int i = 1; i <= kObs + kBuilt; ++i) d.put_number(v, i, value(v, id[size_t(i)]));
      // The starting point shifts with v, so the pairs differ from one variable to the next. With
      // v = 1 and 3000 observations the first swap is 2 with 2999. Observations past N take no
      // part.
      for (int i = 1 + v % 5; i <= kObs; i += 5) swap(i, kObs + 1 - i);
      // All variables so far are read again after each addition, so a damaged cell shows up at the
      // addition that caused it and not only at the end.
      for (int k = 1; k <= v; ++k)
        for (int i = 1; i <= kObs + kBuilt; ++i)
          ASSERT_EQ(d.get_number(k, i), value(k, id[size_t(i)])) << "variable " << k << " observation " << i;
    }
    // Even after the last variable the records are closer than the limit. If they had stood at
    // full width from the start, nothing would have needed to spread and the checks above would
    // prove little.
    EXPECT_LT(d.record_stride(), size_t(d.record_width()));
  }
}

// A bare console with both streams captured, without an interpreter. A page length of 0 keeps
// pauses out of the texts; the paging test sets its own. The sinks capture this, so the object
// must not be copied or moved.
struct Captured {
  Console c;
  std::string screen, log;
  Captured() {
    c.screen.sink = [this](const char* b, size_t n) { screen.append(b, n); };
    c.log.sink = [this](const char* b, size_t n) { log.append(b, n); };
    c.screen.page_length = 0;
  }
};

TEST(Console, LongTextsWrapWithAContinuationMark) {
  Captured k;
  // 79 characters fit on the line. The 80th goes to a new one behind the two-character mark, which
  // leaves the column at 2 + 1 = 3.
  k.c.print(std::string(80, 'a'));
  EXPECT_EQ(k.screen, std::string(79, 'a') + "\n> a");
  EXPECT_EQ(k.c.screen.column, 3);
  k.screen.clear();
  k.c.newline();
  EXPECT_EQ(k.screen, "\n");
  EXPECT_EQ(k.c.screen.column, 0);

  // A text that ends exactly at the width with its line end does not wrap.
  k.screen.clear();
  k.c.print(std::string(79, 'b') + "\n");
  EXPECT_EQ(k.screen, std::string(79, 'b') + "\n");

  // A very long text is cut again on every continued line.
  k.screen.clear();
  // The mark takes two of the ten columns, so the first line holds ten letters and each continued
  // one eight: 10 + 8 + 8 = 26, the whole alphabet.
  k.c.screen.line_width = 10;
  k.c.print("abcdefghijklmnopqrstuvwxyz\n");
  EXPECT_EQ(k.screen, "abcdefghij\n> klmnopqr\n> stuvwxyz\n");

  // Only a final line end counts; one inside the text keeps the column going.
  k.screen.clear();
  k.c.print("ab\ncd");
  // The count is a, b, the inner line end, c and d, which makes 5; restarting at the line end
  // would have given 2.
  EXPECT_EQ(k.c.screen.column, 5);
}

TEST(Console, LevelsThresholdAndTheLogStreams) {
  Captured k;
  k.c.log.active = true;
  // A text shows when its level reaches the threshold: 3 hides results and notes but lets errors
  // through, and 2 below hides headings but shows notes.
  k.c.threshold = 3;  // quietly
  k.c.print_at(kLevelResult, "result\n");
  k.c.print_at(kLevelNote, "note\n");
  k.c.print_at(kLevelError, "error\n");
  EXPECT_EQ(k.screen, "error\n");
  // The log gets a carriage return before each line feed, while the screen gets the line feed
  // alone.
  EXPECT_EQ(k.log, "error\r\n");

  k.screen.clear();
  k.log.clear();
  k.c.threshold = 2;  // set output inform
  k.c.print_at(kLevelHeading, "heading\n");
  k.c.print_at(kLevelNote, "note\n");
  EXPECT_EQ(k.screen, "note\n");

  // Commands only: procedure output stays out of the log, typed lines go in.
  k.screen.clear();
  k.log.clear();
  k.c.threshold = 0;
  k.c.log.procedure_output = false;
  k.c.print("output\n");
  // The typed line goes to the log only and is passed without a line end; the log call adds it.
  // The screen must still show nothing but the output.
  k.c.log_command_line("list x");
  EXPECT_EQ(k.screen, "output\n");
  EXPECT_EQ(k.log, "list x\r\n");

  // An inactive log (log off) receives nothing.
  k.log.clear();
  k.c.log.procedure_output = true;
  k.c.log.active = false;
  k.c.print("hidden from the log\n");
  EXPECT_EQ(k.log, "");
}

// Pauses: the 24th line end of a 23-line page shows the prompt; Enter lets one
// more line through, any other key gives a whole new page.
TEST(Console, PagingPausesEveryPage) {
  struct Run {
    int key;
    int lines;
    std::vector<int> pauses_after;  // line numbers after which "--more--" showed
  };
  const Run runs[] = {
      {' ', 50, {24, 48}},
      {'\r', 27, {24, 25, 26, 27}},
  };
  for (const Run& r : runs) {
    Captured k;
    k.c.screen.page_length = 23;
    // Pauses need a terminal as well as a page length, so the test claims one and answers the
    // prompt from a stub instead of the keyboard.
    k.c.screen_is_terminal = true;
    k.c.read_pause_key = [&](int) { return r.key; };
    std::vector<int> pauses;
    for (int line = 1; line <= r.lines; ++line) {
      // Clearing before every line ties a prompt to the line that caused it; otherwise the first
      // prompt would be found again after each later line.
      k.screen.clear();
      k.c.print("x\n");
      if (k.screen.find("--more--") != std::string::npos) pauses.push_back(line);
    }
    EXPECT_EQ(pauses, r.pauses_after) << "key " << r.key;
  }
  // "set more 1" and a page length of 0 never pause.
  for (int setting : {1, -1}) {
    Captured k;
    // Each pass switches off pausing by one means only: 1 keeps the 23-line page and sets
    // more_setting, -1 leaves more_setting at 0 and removes the page length. Sixty lines would
    // otherwise pass two pauses.
    k.c.screen.page_length = setting == 1 ? 23 : 0;
    k.c.more_setting = setting == 1 ? 1 : 0;
    k.c.screen_is_terminal = true;
    k.c.read_pause_key = [](int) { return ' '; };
    for (int line = 0; line < 60; ++line) k.c.print("x\n");
    EXPECT_EQ(k.screen.find("--more--"), std::string::npos);
  }
}

TEST(BlockStore, NewestFirstAndDeletionKeepsTheOthers) {
  BlockStore store(100);
  auto put = [&](const char* name, int kind, const char* text) {
    // The terminator is stored with the text, because text_of reads the block back as a C string.
    int n = int(std::strlen(text)) + 1;
    BlockId b = store.create(name, kind, n, n);
    ASSERT_NE(b, kNoBlock);
    store.write(b, 0, text, n);
  };
  // find gives the newest block with this exact name and kind, so an older one of the same name
  // stays out of sight here. Names are case-sensitive: A does not find a.
  auto text_of = [&](const char* name, int kind) {
    BlockId b = store.find(name, kind);
    if (b == kNoBlock) return std::string("<none>");
    return std::string(reinterpret_cast<const char*>(store.data(b)));
  };
  put("a", kBlockMacro, "old a");
  put("b", kBlockMacro, "b text that spans more than one paragraph");
  // Creating a second macro under the same name replaces nothing. The old block stays beneath the
  // new one and is found again once the new one is removed, as the end of this test shows.
  put("a", kBlockMacro, "new a");
  put("a", kBlockProgram, "program a");
  EXPECT_EQ(text_of("a", kBlockMacro), "new a");
  EXPECT_EQ(text_of("a", kBlockProgram), "program a");
  EXPECT_EQ(text_of("A", kBlockMacro), "<none>");

  // Next over any kind walks from the newest to the oldest, giving the kinds.
  std::vector<std::pair<std::string, int>> walk;
  // kNoBlock both starts the walk and ends it. With the last argument true the kind passed as 0
  // does not filter.
  for (BlockId b = store.next(kNoBlock, 0, true); b != kNoBlock; b = store.next(b, 0, true))
    walk.emplace_back(store.name(b), store.kind(b));
  std::vector<std::pair<std::string, int>> expected = {
      {"a", kBlockProgram}, {"a", kBlockMacro}, {"b", kBlockMacro}, {"a", kBlockMacro}};
  EXPECT_EQ(walk, expected);

  // Deleting a block in the middle keeps every other one with its data.
  store.remove(store.find("b", kBlockMacro));
  EXPECT_EQ(text_of("b", kBlockMacro), "<none>");
  EXPECT_EQ(text_of("a", kBlockMacro), "new a");
  EXPECT_EQ(text_of("a", kBlockProgram), "program a");
  store.remove(store.find("a", kBlockMacro));
  EXPECT_EQ(text_of("a", kBlockMacro), "old a");
  store.remove(kNoBlock);  // ignored
  // The figures fit 14 bytes of overhead in a 16-byte paragraph: 2 + 14 = 16 fills one, 3 + 14 =
  // 17 begins a second.
  EXPECT_EQ(block_paragraphs(2), 1);
  EXPECT_EQ(block_paragraphs(3), 2);
}

TEST(BlockStore, AFullStoreRefusesWithItsMessage) {
  BlockStore store(4);
  std::string said;
  // The store hands over only the name of the block it could not place; the wording is put
  // together here, by whoever installs the callback.
  store.report_no_room = [&](std::string_view name) { said = "Insufficient memory for " + std::string(name); };
  EXPECT_NE(store.create("one", kBlockMacro, 1, 40), kNoBlock);  // 4 paragraphs
  // The first block has taken all four paragraphs. The count is noted so that the refused request
  // can be shown to have used none and left the first block findable.
  int used = store.used_paragraphs();
  EXPECT_EQ(store.create("two", kBlockMacro, 1, 1), kNoBlock);
  EXPECT_EQ(said, "Insufficient memory for two");
  EXPECT_EQ(store.used_paragraphs(), used);
  EXPECT_NE(store.find("one", kBlockMacro), kNoBlock);
}

TEST(Reporter, InternalNumbersGiveTheirMessagesAndCodes) {
  struct Case {
    int number;
    const char* text;
    int rc;
  };
  // The internal number and the return code are separate things: 105 returns 5, 19 returns 301 and
  // 7196 returns 180. Different numbers may share a text and keep their own codes, as 901 and 950
  // do. A number without a message, such as 8902, comes back as its own code. Number 1 prints
  // nothing here, since the --Break-- line comes from report.
  const Case cases[] = {
      {1, "", 1},
      {2, "not possible on xp data\n", 210},
      {3, "requires xp data\n", 211},
      {4, "invalid syntax\n", 198},
      {5, "expression too long\n", 130},
      {6, "invalid %format\n", 120},
      {13, "no; data in memory would be lost\n", 4},
      {15, "\nrequest may not be combined with by\n", 190},
      {17, "no data set in use\n", 3},
      {19, "last estimates not found\n", 301},
      {22, "last test not found\n", 302},
      {102, "too few variables specified\n", 102},
      {105, "not sorted\n", 5},
      {107, "not possible with numeric variable\n", 107},
      {108, "not possible with string variable\n", 108},
      {900, "no room to add more variables\n", 900},
      {901, "no room to add more observations\n", 901},
      {902, "no room to add more variables\n", 902},
      {950, "no room to add more observations\n", 950},
      {999, "no room to add more observations\n", 999},
      {1000, "system limit exceeded - see manual\n", 1000},
      {1001, "too many by variables\n", 1001},
      {7196, "invalid attempt to modify label\n", 180},
      {7197, "invalid file specification\n", 198},
      {7198, "multiple by's not allowed\n", 198},
      {8902, "unidentifiable error\n", 8902},
      {9202, "unidentifiable error\n", 9202},
  };
  for (const Case& c : cases) {
    Session s;
    // A level set beforehand makes a forgotten restore visible: whatever level the reporter prints
    // at, the caller must find kLevelResult again.
    s.in.console.level = kLevelResult;
    EXPECT_EQ(report_error(s.in, c.number), c.rc) << c.number;
    EXPECT_EQ(s.out, c.text) << c.number;
    EXPECT_EQ(s.in.console.level, kLevelResult) << "the level is restored";
  }
}

TEST(Reporter, NoObservationsIsANoteAndNotAFailure) {
  Session s;
  // The return value 0 lets the caller go on as after a success, although a text was printed.
  EXPECT_EQ(report_error(s.in, kErrNoObservations), 0);
  EXPECT_EQ(s.out, "no observations\n");
  s.out.clear();
  s.in.console.threshold = 3;  // quietly hides notes
  EXPECT_EQ(report_error(s.in, kErrNoObservations), 0);
  EXPECT_EQ(s.out, "");
  EXPECT_EQ(report_error(s.in, kErrNotSorted), 5);
  EXPECT_EQ(s.out, "not sorted\n");
  s.out.clear();
  s.in.console.threshold = 5;  // capture hides everything
  // Hiding the text does not change the code, so a caller that captures output still learns of the
  // failure.
  EXPECT_EQ(report_error(s.in, kErrNotSorted), 5);
  EXPECT_EQ(s.out, "");
}

TEST(Reporter, NameErrorsAndCompositions) {
  struct Case {
    int kind;
    const char* text;
    int rc;
  };
  // An ambiguous name and one not found share code 111 and differ only in the text. A kind outside
  // the known ones, here 9, falls back to the general message, which leaves out the name.
  const Case cases[] = {
      {kNameInvalid, "x invalid name\n", 198},
      {kNameInvalidVarname, "x invalid varname\n", 198},
      {kNameAlreadyDefined, "x already defined\n", 110},
      {kNameAmbiguous, "x ambiguous abbreviation\n", 111},
      {kNameNotFound, "x not found\n", 111},
      {9, "unidentifiable error\n", 9202},
  };
  for (const Case& c : cases) {
    Session s;
    EXPECT_EQ(report_name_error(s.in, c.kind, "x"), c.rc);
    EXPECT_EQ(s.out, c.text);
  }
  Session s;
  EXPECT_EQ(report_not_allowed(s.in, "if"), 101);
  EXPECT_EQ(report_required(s.in, "varlist"), 100);
  EXPECT_EQ(report_found_where(s.in, "x", "number"), 198);
  // out is not cleared between the three calls, so their lines are compared together and in order.
  // Only the last message puts the name in quotes.
  EXPECT_EQ(s.out, "if not allowed\nvarlist required\n'x' found where number expected\n");
}

// The syntax failures take back the variables created since the parse began.
TEST(Reporter, SyntaxFailuresRollBackNewVariables) {
  for (int which = 0; which < 3; ++which) {
    Session s;
    DataSet& d = s.in.data;
    ASSERT_EQ(d.new_variable("keep", kTypeFloat), 0);
    // This is the number of variables to keep: 1 here, so the failure must drop temp and leave
    // keep.
    s.in.parse.rollback_variables = d.K;
    ASSERT_EQ(d.new_variable("temp", kTypeFloat), 0);
    if (which == 0) report_error(s.in, kErrSyntax);
    if (which == 1) report_not_allowed(s.in, "if");
    if (which == 2) report_required(s.in, "varlist");
    EXPECT_EQ(d.K, 1) << which;
  }
  Session s;
  ASSERT_EQ(s.in.data.new_variable("keep", kTypeFloat), 0);
  // With 0 as the number to keep, a rollback would delete the variable; K staying at 1 proves that
  // a type mismatch does not trigger one.
  s.in.parse.rollback_variables = 0;
  report_error(s.in, kErrTypeMismatch);  // other messages leave the variables alone
  EXPECT_EQ(s.in.data.K, 1);
}

TEST(Report, ReturnCodeLineAndTimerLine) {
  // " t=0.00 h:mm:ss" and a line end.
  auto is_time_of_day = [](const std::string& text) {
    int h = -1, m = -1, sec = -1, used = 0;
    // %n does not count as a conversion, so a full match returns 3. Since %2d also accepts one
    // digit, the two colon checks below fix minutes and seconds at two digits: for 9:05:07 used is
    // 15 and the colons stand at 12 and 9, whereas 9:5:07 has no colon six places from the end.
    if (std::sscanf(text.c_str(), " t=0.00 %2d:%2d:%2d%n", &h, &m, &sec, &used) != 3) return false;
    return h >= 0 && h < 24 && m >= 0 && m < 60 && sec >= 0 && sec < 60 && text.substr(size_t(used)) == "\n" &&
           text[size_t(used) - 3] == ':' && text[size_t(used) - 6] == ':';
  };
  struct Case {
    int rc;
    bool timer;
    const char* prefix;  // before the timer part
  };
  // Success prints nothing unless the timer is on, and then r; stands without a number. With the
  // timer the line end comes after the time, so those prefixes stop at the semicolon.
  const Case cases[] = {
      {0, false, ""},
      {198, false, "r(198);\n"},
      {1, false, "--Break--\nr(1);\n"},
      {0, true, "r;"},
      {111, true, "r(111);"},
      {1, true, "--Break--\nr(1);"},
  };
  for (const Case& c : cases) {
    Session s;
    s.in.settings.rmsg = c.timer;
    report(s.in, c.rc, false, 0);
    std::string prefix(c.prefix);
    // This has to stop the test on a mismatch, because the substr below throws when out is shorter
    // than the prefix.
    ASSERT_EQ(s.out.substr(0, prefix.size()), prefix) << c.rc;
    std::string rest = s.out.substr(prefix.size());
    if (c.timer) {
      EXPECT_TRUE(is_time_of_day(rest)) << rest;
    } else {
      EXPECT_EQ(rest, "");
    }
    EXPECT_EQ(s.in.console.level, kLevelNote);
  }
  // Inside a running program the caller reports.
  Session s;
  s.in.program.running = true;
  report(s.in, 198, false, 0);
  EXPECT_EQ(s.out, "");
}

// Ctrl-Break while a listing runs: the handler only sets the flag; list stops
// at the next observation and the line reports --Break-- and code 1.
TEST(Break, ALongListingStopsWithCodeOne) {
  Session s;
  ASSERT_EQ(s.in.data.set_observations(500), 0);
  ASSERT_EQ(s.in.data.new_variable("x", kTypeFloat), 0);
  s.in.console.screen.page_length = 0;
  // Replaces the stub from Session by the real flag, so the interrupt raised in the sink is the
  // one the listing sees.
  s.in.console.interrupted = [] { return platform::interrupt_requested(); };
  size_t rows = 0;
  s.in.console.screen.sink = [&](const char* b, size_t n) {
    s.out.append(b, n);
    // The interrupt is raised from inside the output, at the tenth write that contains a line end.
    // The count goes on past ten, so the command run afterwards does not raise it again.
    if (std::string_view(b, n).find('\n') != std::string_view::npos && ++rows == 10) platform::raise_interrupt();
  };
  s.in.tok.set_line("list x");
  EXPECT_EQ(run_line(s.in), 1);
  EXPECT_EQ(s.in.return_code, 1);
  EXPECT_NE(s.out.find("--Break--\nr(1);\n"), std::string::npos);
  // The listing need not stop at an exact row, as heading lines count among the ten too. It is
  // enough that observation 20 of 500 never appears.
  EXPECT_EQ(s.out.find(" 20."), std::string::npos) << "the listing went on";
  // The next line starts with the flag cleared.
  s.out.clear();
  s.in.tok.set_line("display 1");
  run_line(s.in);
  EXPECT_EQ(s.out, "1\n");
}

// maxvar 100 leaves 99 variables to commands; the record width (200 bytes)
// also bounds them.
TEST(Capacity, VariablesStopAtTheSlotsAndTheRecordWidth) {
  Session s;
  auto run = [&](const std::string& line) {
    s.out.clear();
    s.in.tok.set_line(line);
    run_line(s.in);
    return s.in.return_code;
  };
  // 99 byte variables use 99 of the 200 bytes, so the refusal that follows comes from the slots
  // and not from the record width.
  for (int k = 1; k <= 99; ++k) ASSERT_EQ(run("generate byte v" + std::to_string(k) + " = 1"), 0) << k;
  EXPECT_EQ(run("generate byte v100 = 1"), 902);
  EXPECT_EQ(s.out, "no room to add more variables\nr(902);\n");
  EXPECT_EQ(s.in.data.K, 99);
  // The data set still has a slot that generate could not get; passing true as the second argument
  // opens it.
  EXPECT_EQ(s.in.data.add_variable(kTypeByte, true), 0) << "the last slot is kept for temporaries";

  Session w;
  s.out.clear();
  auto run_w = [&](const std::string& line) {
    w.in.tok.set_line(line);
    run_line(w.in);
    return w.in.return_code;
  };
  // Here the width gives out first: 80 + 80 + 40 = 200 bytes with three slots used, after which
  // even one byte is refused, with the same code as for missing slots.
  EXPECT_EQ(run_w("generate str80 a = \"a\""), 0);
  EXPECT_EQ(run_w("generate str80 b = \"b\""), 0);
  EXPECT_EQ(run_w("generate str40 c = \"c\""), 0);  // 200 bytes exactly
  EXPECT_EQ(run_w("generate byte d = 1"), 902);
  EXPECT_EQ(w.in.data.K, 3);
}

// Without expanded memory the block store and the observations share one
// area: a block that would leave room for no more than the observations in
// memory is refused with its message, and the command returns 950.
TEST(Capacity, BlocksCompeteWithObservationsInConventionalMemory) {
  Interp in;
  std::string out;
  in.console.screen.sink = [&](const char* b, size_t n) { out.append(b, n); };
  in.console.interrupted = [] { return false; };
  StartupOptions options;
  options.ems_allowed = false;
  ASSERT_EQ(start_interpreter(in, options, false), 0);
  auto run = [&](const std::string& line) {
    out.clear();
    in.tok.set_line(line);
    run_line(in);
    return in.return_code;
  };
  ASSERT_EQ(run("set maxvar 254"), 0);
  // One observation below the maximum, so the data nearly fill the shared area and a few macros
  // are enough to reach the refusal.
  int limit = in.data.max_observations() - 1;
  ASSERT_EQ(run("set obs " + std::to_string(limit)), 0);
  std::string text(250, 'y');
  int rc = 0;
  // Stops at the first refusal. run clears out before each command, so afterwards out holds the
  // text of the refused definition alone.
  for (int k = 0; k < 20 && rc == 0; ++k) rc = run("macro define m" + std::to_string(k) + " \"" + text + "\"");
  EXPECT_EQ(rc, 950);
  // The first 24 characters are the fixed part of the message. The name behind them is not
  // compared, because how many macros fit is left open.
  EXPECT_EQ(out.substr(0, 24), "Insufficient memory for ");
  EXPECT_EQ(out.substr(out.size() - 8), "r(950);\n");
  EXPECT_EQ(in.data.N, limit);
  // The refused block has taken nothing from the observations: all of them are still there, and
  // the maximum remains above their number.
  EXPECT_GT(in.data.max_observations(), limit);
}

// A value-label set (16-bit count, the values, then 8-byte labels) named by a
// variable: list shows the label right-aligned in the format's width.
TEST(ListLabels, ValuesWithALabelShowTheLabel) {
  Session s;
  DataSet& d = s.in.data;
  ASSERT_EQ(d.set_observations(3), 0);
  ASSERT_EQ(d.new_variable("sex", kTypeByte), 0);
  d.put_number(1, 1, 1);
  d.put_number(1, 2, 2);
  d.put_number(1, 3, kMissing);
  // The layout is the count at 0, two 16-bit values from 2, and labels at 6 and 14, 22 bytes in
  // all. The array starts as zeros, which ends the four letters of male within their eight bytes.
  uint8_t set[2 + 2 * 2 + 8 * 2] = {};
  int16_t n = 2, values[2] = {1, 3};
  std::memcpy(set, &n, 2);
  std::memcpy(set + 2, values, 4);
  std::memcpy(set + 6, "male", 4);
  std::memcpy(set + 14, "eightchr", 8);  // exactly 8: no terminator
  BlockId b = s.in.store.create("sexlbl", kBlockValueLabels, 2, int(sizeof set));
  ASSERT_NE(b, kNoBlock);
  s.in.store.write(b, 0, set, int(sizeof set));
  // Nine bytes allow a name of eight characters and its terminator. The variable holds only the
  // name of the set, so the block above must be stored under the same one.
  std::snprintf(d.var(1).value_label, 9, "%s", "sexlbl");
  auto run = [&](const char* line) {
    s.out.clear();
    s.in.tok.set_line(line);
    run_line(s.in);
    return s.out;
  };
  // Value 2 has no entry in the set and shows as a number, and the missing value shows as a dot.
  EXPECT_EQ(run("list"), "\n          sex  \n  1.     male  \n  2.        2  \n  3.        .  \n");
  EXPECT_EQ(run("list, nolabel"), "\n          sex  \n  1.        1  \n  2.        2  \n  3.        .  \n");
  EXPECT_EQ(run("list in 1, display"), "\nObservation 1\n\n         sex         male\n\n");
  // Value 3 has the label that fills all eight bytes, so the listing must stop by length; reading
  // on to a zero byte would run past the end of the set.
  d.put_number(1, 2, 3);
  EXPECT_EQ(run("list in 2"), "\n          sex  \n  2. eightchr  \n");
}

}  // namespace
}  // namespace korex
