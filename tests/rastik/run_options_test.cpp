// Run options from the command line: value ranges and the three forms of
// the symbol-size option.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "graphcore/options.h"
#include "graphcore/text_sink.h"
#include "rastik/run_options.h"

namespace rastik {
namespace {

// The graph name and the comma stand first because the words under test belong to the options that
// follow the comma. The return value is the code of apply_options alone.
int apply(std::vector<std::string_view> words, RunOptions& run) {
  std::vector<std::string_view> args = {"G", ","};
  args.insert(args.end(), words.begin(), words.end());
  graphcore::CommandLine command;
  graphcore::StringSink console;
  // EXPECT and not ASSERT, because ASSERT macros work only in functions that return void; a failed
  // scan is reported here and the caller still gets a code.
  EXPECT_EQ(graphcore::scan_command_line(args, command, console), 0) << console.text();
  return apply_options(command.options, run);
}

TEST(RunOptions, RangesAndReplacements) {
  struct Case { std::vector<std::string_view> words; int code; };
  // The rows sit on and just beyond the limits: tblsize takes 32 but not 0 or 33, bufsize 10 but
  // not 0 or 11.
  const Case cases[] = {
      {{"tblsize(32)", "bufsize(10)", "copies(255)"}, 0},
      {{"tblsize(0)"}, kBadTblsize},  {{"tblsize(33)"}, kBadTblsize},
      {{"bufsize(0)"}, kBadBufsize},  {{"bufsize(11)"}, kBadBufsize},
      {{"copies(0)"}, kBadCopies},    {{"symsize(x)"}, kBadSymsizeForm},
      {{"symsize(O)"}, kBadSymsizeForm}, {{"symsize(O99999)"}, kBadSymsizeForm},
      {{"bdevfile(x)"}, 0},
  };
  for (const Case& t : cases) {
    RunOptions run;
    EXPECT_EQ(apply(t.words, run), t.code) << t.words[0];
  }
  RunOptions run;
  // The last word, bdevfile(c), leaves the device file at "b" although it comes after adevfile(b).
  ASSERT_EQ(apply({"devfile(a)", "adevfile(b)", "copies(2)", "copies(3)", "bdevfile(c)"}, run), 0);
  EXPECT_EQ(*run.devfile, "b");  // a later option of the same kind wins
  EXPECT_EQ(run.copies, 3);
}

TEST(RunOptions, SymbolSizeForms) {
  struct Case { std::vector<std::string_view> words; int code; std::vector<int> sizes; std::string out; };
  // Single values are in tenths and lists in whole units: O150 puts 15 in entry 1, while _20 puts
  // 20 in entry 0. A list combined with a single form is refused as a conflict.
  const Case cases[] = {
      {{"symsize(O150)"}, 0, {0, 15, 0, 0, 0, 0, 0}, ""},
      {{"symsize(_20,10,10,10,10,10,10)"}, 0, {20, 10, 10, 10, 10, 10, 10}, ""},
      {{"symsize(_7)"}, 0, {7, 0, 0, 0, 0, 0, 0}, ""},
      {{"symsize(150)"}, 0, {15, 15, 15, 15, 15, 15, 15}, ""},
      {{"symsize(200)", "symsize(.50)", "symsize(p0)"}, 0, {5, 20, 20, 20, 20, 20, 0}, ""},
      {{"symsize(_20)", "symsize(O150)"}, kBadSymsizeValue, {},
       "Invalid value 'O150' to Conflicting Symbolsize option.\n"},
      {{"symsize(_300)"}, kBadSymsizeValue, {}, "Invalid value '_300' to Symbolsize option.\n"},
      {{"symsize(_1,2,3,4,5,6,7,8)"}, kBadSymsizeValue, {},
       "Invalid value '_1,2,3,4,5,6,7,8' to Symbolsize option.\n"},
  };
  for (const Case& t : cases) {
    RunOptions run;
    // Even the bad rows pass this stage with 0; ranges such as 300 are judged later, in
    // symsize_list.
    ASSERT_EQ(apply(t.words, run), 0);
    uint8_t sizes[7] = {};
    graphcore::StringSink out;
    EXPECT_EQ(symsize_list(run.symsize, sizes, out), t.code) << t.words[0];
    EXPECT_EQ(out.text(), t.out);
    // The loop runs over the expected sizes, so the error rows, which list none, compare no
    // entries.
    for (size_t k = 0; k < t.sizes.size(); ++k) EXPECT_EQ(sizes[k], t.sizes[k]) << t.words[0] << " " << k;
  }
}

}  // namespace
}  // namespace rastik
