/*
 * Tests the pieces of tabulation directly, namely the list of distinct values, the choice of
 * number format and the label heading, and then runs the whole command through an interpreter. The
 * command tests share a fixture that is built anew for each test: it starts the interpreter,
 * stores two variables over six observations and attaches value labels. Output reaches a string
 * through the console's sink, and that string is cleared before each command, so a test compares
 * just the text of its own command.
 */
#include "korex/stats/tabulate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "korex/data/datafile.h"
#include "korex/data/storage_type.h"
#include "korex/interp/command_loop.h"
#include "korex/interp/console.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace korex {
namespace {

// add returns the position at which a value was first met, and -1 when a new value finds the list
// full. ascending returns those positions, not the values: 0 sits at 2, 3 at 0 and missing at 1,
// which sorts last, giving {2, 0, 1}.
TEST(ValueList, FirstMetIndexesAscendingOrderAndCapacity) {
  ValueList list(3);
  EXPECT_EQ(list.add(3.0), 0);
  EXPECT_EQ(list.add(kMissing), 1);
  EXPECT_EQ(list.add(-0.0), 2);
  EXPECT_EQ(list.add(0.0), 2);  // 0 and -0 compare equal
  // The list already holds its three values here, yet a known value still gets its index; only new
  // ones are refused.
  EXPECT_EQ(list.add(3.0), 0);
  EXPECT_EQ(list.add(7.0), -1);  // full
  EXPECT_EQ(list.find(7.0), -1);
  EXPECT_EQ(list.find(kMissing), 1);
  EXPECT_EQ(list.ascending(), (std::vector<int>{2, 0, 1}));
}

TEST(ValueList, ManyValuesStayDistinct) {
  ValueList list(kMaxOneWayValues);
  // Steps of 0.5 are exact in binary, so the later look-ups by equality can rebuild the same
  // values. They descend, which makes the ascending order the exact reverse of the order of entry.
  for (int k = 0; k < kMaxOneWayValues; ++k) ASSERT_EQ(list.add(1000.0 - k * 0.5), k);
  EXPECT_EQ(list.add(1e9), -1);
  for (int k = 0; k < kMaxOneWayValues; ++k) ASSERT_EQ(list.find(1000.0 - k * 0.5), k);
  std::vector<int> order = list.ascending();
  EXPECT_EQ(order.front(), kMaxOneWayValues - 1);
  EXPECT_EQ(order.back(), 0);
}

// Small whole values take a direct look-up; their neighbours must not.
TEST(ValueList, SmallWholeValuesAndTheirNeighbours) {
  // Cutting values down to integers would merge 2.5 with 2, 255.0000001 with 255, and both 1e-300
  // and -0.5 with 0. The tiny value comes before 0, so it must hold index 6 and leave 0 to become
  // index 10.
  const double values[] = {2, 2.5, 255, 256, -256, -257, 1e-300, 255.0000001, -1, -0.5, 0};
  ValueList list(int(std::size(values)));
  for (size_t k = 0; k < std::size(values); ++k) ASSERT_EQ(list.add(values[k]), int(k)) << values[k];
  // The list is exactly full now, so this pass also shows that adding known values neither needs
  // room nor moves an index.
  for (size_t k = 0; k < std::size(values); ++k) {
    EXPECT_EQ(list.add(values[k]), int(k)) << values[k];
    EXPECT_EQ(list.find(values[k]), int(k)) << values[k];
  }
  EXPECT_EQ(list.add(-0.0), 10);
  // Full: a new small value is refused every time, and never found.
  EXPECT_EQ(list.add(3), -1);
  // Repeated because the first refusal must leave no trace that would make the second call return
  // an index.
  EXPECT_EQ(list.add(3), -1);
  EXPECT_EQ(list.find(3), -1);
}

TEST(ValueFormat, OwnFormatOnlyForFixedAndGeneral) {
  // A fixed or general format keeps its precision and letter but has its width set to 9, so %12.3g
  // becomes %9.3g. Other formats, and an empty one, fall back to %9.0g.
  const struct {
    const char* own;
    const char* shown;
  } cases[] = {
      {"%8.2f", "%9.2f"}, {"%12.3g", "%9.3g"}, {"%9.0g", "%9.0g"},
      {"%10.2e", "%9.0g"}, {"%9s", "%9.0g"}, {"", "%9.0g"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_format(c.own), c.shown) << c.own;
}

std::string heading(std::string_view label, int width, std::string_view title) {
  Console c;
  std::string out;
  c.screen.page_length = 0;
  // Output may arrive in several pieces, each given by pointer and length, so they are appended by
  // length.
  c.screen.sink = [&](const char* b, size_t n) { out.append(b, n); };
  c.interrupted = [] { return false; };
  print_label_heading(c, label, width, title);
  return out;
}

TEST(LabelHeading, SplitsAtBlanksAndCarriesTheTitle) {
  // Each piece of a label is right-aligned in width characters before the bar. A label of one
  // piece with a title gets a blank line above it to carry the title. At width 12 "cylinders in"
  // fills the line exactly, since the blank that follows it is where the cut falls.
  const struct {
    const char* label;
    int width;
    const char* title;
    const char* printed;
  } cases[] = {
      {"x", 12, "", "           x|"},
      {"rep78", 11, "foreign", "           | foreign\n      rep78|"},
      // Cut at the last blank of the 13 characters; the title rides on the first line.
      {"Repair Record 1978", 11, "Car type", "     Repair| Car type\nRecord 1978|"},
      {"Repair Record 1978", 12, "", "      Repair|\n Record 1978|"},
      // Runs of blanks count as one.
      {"a    b", 12, "", "         a b|"},
      // No blank: the first w characters go, the last stays.
      {"abcdefghijklmno", 11, "T", "abcdefghijk| T\n       lmno|"},
      {"Number of cylinders in engine", 12, "", "   Number of|\ncylinders in|\n      engine|"},
  };
  // The text ends at the bar without a newline, so the column headings of a one-way table can
  // follow on the same line.
  for (const auto& c : cases) EXPECT_EQ(heading(c.label, c.width, c.title), c.printed) << c.label;
}

}  // namespace
}  // namespace korex

namespace korex {
namespace {

// The command on a small data set with value labels and variable labels,
// which are set up directly in the named-block store.
class TabulateCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the interpreter starts, so start-up text lands in out too and is dropped by the
    // clear at the end.
    in.console.screen.sink = [this](const char* b, size_t n) { out.append(b, n); };
    in.console.interrupted = [] { return false; };
    ASSERT_EQ(start_interpreter(in, StartupOptions{}, false), 0);
    // The observations must exist before add stores values into them, and each list below has six
    // values to match.
    ASSERT_EQ(in.data.set_observations(6), 0);
    add("rep", kTypeFloat, {1, 2, 2, 3, 1.5, kMissing});
    add("for", kTypeByte, {0, 1, 1, 0, 0, 1});
    define_labels("yn", {{1, "yes"}, {2, "no"}});
    define_labels("origin", {{0, "Domestic"}, {1, "Foreign"}});
    // Variables are numbered from 1 in the order they were added, so 1 is rep and 2 is for. The
    // name links the variable to the label block of that name. "yn" has no entry for 3, which
    // therefore prints as a number.
    std::strcpy(in.data.var(1).value_label, "yn");
    std::strcpy(in.data.var(2).value_label, "origin");
    out.clear();
  }

  // Relies on K being the number of the variable just created, and on observations counting from
  // 1.
  void add(const char* name, uint8_t type, std::initializer_list<double> values) {
    ASSERT_EQ(in.data.new_variable(name, type), 0);
    int i = 1;
    for (double v : values) in.data.put_number(in.data.K, i++, v);
  }

  // Builds the block by hand: a two-byte count, n two-byte values, then n texts of 8 bytes padded
  // with zeros. Two entries take 22 bytes, with values at 2 and 4 and texts at 6 and 14.
  void define_labels(const char* set, std::initializer_list<std::pair<int, const char*>> entries) {
    int n = int(entries.size());
    std::vector<uint8_t> bytes(size_t(2 + 10 * n), 0);
    int16_t count = int16_t(n);
    std::memcpy(bytes.data(), &count, 2);
    int k = 0;
    for (const auto& e : entries) {
      int16_t v = int16_t(e.first);
      std::memcpy(bytes.data() + 2 + 2 * k, &v, 2);
      // Texts may have at most 8 characters. "Domestic" fills its slot and has no closing zero; a
      // longer text would run into the next slot or past the end.
      std::memcpy(bytes.data() + 2 + 2 * n + 8 * k, e.second, std::strlen(e.second));
      ++k;
    }
    BlockId b = in.store.create(set, kBlockValueLabels, n, int(bytes.size()));
    ASSERT_NE(b, kNoBlock);
    in.store.write(b, 0, bytes.data(), int(bytes.size()));
  }

  std::string run(const std::string& line) {
    out.clear();
    in.tok.set_line(line);
    run_line(in);
    return out;
  }

  std::string label_of(const char* name) {
    int v = in.data.find_variable(name, LookupMode::kExisting);
    // An unknown variable yields a text that no expected label equals, so the comparison fails
    // with a readable message.
    if (v < 1) return "<none>";
    char label[32];
    get_variable_label(in, v, label);
    return label;
  }

  Interp in;
  std::string out;
};

TEST_F(TabulateCommand, ValueLabelsAndVariableLabelsInOneWayTables) {
  ASSERT_EQ(put_variable_label(in, "rep", "Repair Record 1978"), 0);
  // 1.5 is shown through the label of 1, the value taken as an integer.
  EXPECT_EQ(run("tabulate rep"),
            "      Repair|\n"
            " Record 1978|      Freq.     Percent        Cum.\n"
            "------------+-----------------------------------\n"
            "        yes |          1       20.00       20.00\n"
            "        yes |          1       20.00       40.00\n"
            "         no |          2       40.00       80.00\n"
            "          3 |          1       20.00      100.00\n"
            "------------+-----------------------------------\n"
            "      Total |          5      100.00\n");
  // The values 1 and 1.5 are counted apart with and without labels: rows are formed by value, and
  // a label only changes what is printed. The missing sixth observation is left out, so the total
  // is 5 and a count of 2 gives 40 percent.
  EXPECT_EQ(run("tabulate rep, nolabel"),
            "      Repair|\n"
            " Record 1978|      Freq.     Percent        Cum.\n"
            "------------+-----------------------------------\n"
            "          1 |          1       20.00       20.00\n"
            "        1.5 |          1       20.00       40.00\n"
            "          2 |          2       40.00       80.00\n"
            "          3 |          1       20.00      100.00\n"
            "------------+-----------------------------------\n"
            "      Total |          5      100.00\n");
}

TEST_F(TabulateCommand, LabelsInTwoWayHeadings) {
  ASSERT_EQ(put_variable_label(in, "for", "Car type"), 0);
  // Observations 1 to 4 pair rep 1, 2, 2, 3 with for 0, 1, 1, 0, so neither 1.5 nor missing gets a
  // row. rep has no variable label in this test and is headed by its name.
  EXPECT_EQ(run("tabulate rep for in 1/4"),
            "           | Car type\n"
            "        rep|  Domestic    Foreign |     Total\n"
            "-----------+----------------------+----------\n"
            "       yes |         1          0 |         1 \n"
            "        no |         0          2 |         2 \n"
            "         3 |         1          0 |         1 \n"
            "-----------+----------------------+----------\n"
            "      Total|         2          2 |         4 \n");
}

TEST_F(TabulateCommand, IndicatorLabels) {
  // The missing option gives the missing value an indicator of its own. The values 1, 1.5, 2, 3
  // and missing make five new variables, taking K from 2 to 7.
  EXPECT_EQ(run("quietly tabulate rep, gen(r) missing"), "");
  EXPECT_EQ(in.data.K, 7);
  // Indicators follow ascending order, so r2 stands for 1.5 and shares the label of 1. Values
  // without a label are written with four decimals in 11 characters.
  const struct {
    const char* name;
    const char* label;
  } cases[] = {
      {"r1", "rep==yes"}, {"r2", "rep==yes"}, {"r3", "rep==no"}, {"r4", "rep==     3.0000"}, {"r5", "rep==          ."},
  };
  for (const auto& c : cases) EXPECT_EQ(label_of(c.name), c.label) << c.name;
  EXPECT_TRUE(in.data.changed);
  // The value labels of for are attached, but nolabel makes the indicators use the numbers.
  EXPECT_EQ(run("quietly tabulate for, gen(f) nolabel"), "");
  EXPECT_EQ(label_of("f1"), "for==     0.0000");
  EXPECT_EQ(label_of("f2"), "for==     1.0000");
}

}  // namespace
}  // namespace korex
