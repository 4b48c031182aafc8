#include "korex/stats/tabulate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korex/data/storage_type.h"
#include "korex/interp/console.h"

namespace korex {
namespace {

TEST(ValueList, FirstMetIndexesAscendingOrderAndCapacity) {
  ValueList list(3);
  EXPECT_EQ(list.add(3.0), 0);
  EXPECT_EQ(list.add(kMissing), 1);
  EXPECT_EQ(list.add(-0.0), 2);
  EXPECT_EQ(list.add(0.0), 2);  // 0 and -0 compare equal
  EXPECT_EQ(list.add(3.0), 0);
  EXPECT_EQ(list.add(7.0), -1);  // full
  EXPECT_EQ(list.find(7.0), -1);
  EXPECT_EQ(list.find(kMissing), 1);
  EXPECT_EQ(list.ascending(), (std::vector<int>{2, 0, 1}));
}

TEST(ValueList, ManyValuesStayDistinct) {
  ValueList list(kMaxOneWayValues);
  for (int k = 0; k < kMaxOneWayValues; ++k) ASSERT_EQ(list.add(1000.0 - k * 0.5), k);
  EXPECT_EQ(list.add(1e9), -1);
  for (int k = 0; k < kMaxOneWayValues; ++k) ASSERT_EQ(list.find(1000.0 - k * 0.5), k);
  std::vector<int> order = list.ascending();
  EXPECT_EQ(order.front(), kMaxOneWayValues - 1);
  EXPECT_EQ(order.back(), 0);
}

TEST(ValueFormat, OwnFormatOnlyForFixedAndGeneral) {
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
  c.screen.sink = [&](const char* b, size_t n) { out.append(b, n); };
  c.interrupted = [] { return false; };
  print_label_heading(c, label, width, title);
  return out;
}

TEST(LabelHeading, SplitsAtBlanksAndCarriesTheTitle) {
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
  for (const auto& c : cases) EXPECT_EQ(heading(c.label, c.width, c.title), c.printed) << c.label;
}

}  // namespace
}  // namespace korex
