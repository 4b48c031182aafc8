// summarize, detail on large data finds the ranks it shows by passes over the
// records instead of a sorted copy: every figure must be the copy's to the
// last bit, whatever the spread of the values, and the condition is still
// evaluated once an observation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/korex-stats/stats_fixture.h"

namespace korex::testing {
namespace {

StartupOptions large_mode() {
  StartupOptions o;
  o.large_data = true;
  return o;
}

// The same variables in both sessions: shapes that need a different number
// of passes (one wide spread, ties, a huge outlier above a narrow cluster,
// signed zeros, a single value, two values, missing values, extremes).
void fill(Session& s, int n) {
  TestRandom r(11);
  std::vector<std::pair<std::string, std::vector<double>>> vars = {
      {"spread", {}}, {"ties", {}}, {"outlier", {}}, {"zeros", {}}, {"same", {}},
      {"two", {}},    {"gaps", {}}, {"extreme", {}}, {"w", {}},
  };
  for (auto& v : vars) v.second.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    const size_t k = size_t(i);
    const double u = r.uniform();
    vars[0].second[k] = (u - 0.1) * 100;
    vars[1].second[k] = double(int(u * r.uniform() * 50));
    vars[2].second[k] = i == n / 3 ? 1e300 : 1 + u * 1e-9;
    vars[3].second[k] = i % 3 == 0 ? -0.0 : i % 3 == 1 ? 0.0 : u < 0.5 ? -1e-310 : 5;
    vars[4].second[k] = 7;
    vars[5].second[k] = double(i % 2);
    vars[6].second[k] = u < 0.4 ? kMissing : u * 10;
    vars[7].second[k] = (u - 0.5) * (i % 2 ? 1e307 : 1e-300);
    vars[8].second[k] = double(int(r.uniform() * 4));
  }
  for (const auto& v : vars) s.add(v.first, v.second);
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(DetailPasses, LargeModeGivesTheFiguresOfTheCopy) {
  const int n = 30000;
  Session copy, passes(large_mode());
  fill(copy, n);
  fill(passes, n);
  std::vector<std::string> commands;
  for (const char* v : {"spread", "ties", "outlier", "zeros", "same", "two", "gaps", "extreme"}) {
    const std::string name = v;
    commands.push_back("summarize " + name + ", detail");
    commands.push_back("summarize " + name + " if uniform() < 0.3, detail");
    commands.push_back("summarize " + name + " in 7/29000, detail");
    commands.push_back("summarize " + name + " =w if mod(_n, 5), detail");
  }
  commands.push_back("summarize spread ties in 1/3, detail");
  commands.push_back("summarize gaps if gaps > 9.99, detail");
  commands.push_back("summarize gaps if gaps > 100, detail");
  for (const std::string& c : commands) {
    const int rc = copy.run(c);
    EXPECT_EQ(passes.run(c), rc) << c;
    EXPECT_EQ(passes.out, copy.out) << c;
    for (int i = 0; i < kResultEntries; ++i)
      EXPECT_TRUE(same_bits(passes.result(i), copy.result(i))) << c << " _result(" << i << ")";
    // As many random numbers drawn: the next one is the same.
    ASSERT_EQ(copy.run("display %24.17e uniform()"), passes.run("display %24.17e uniform()"));
    EXPECT_EQ(passes.out, copy.out) << "after " << c;
  }
}

// Detail only asks whether a work variable would fit: large records are not
// moved wider, and a full record is still refused.
TEST(DetailPasses, WorkSlotIsCheckedNotTaken) {
  Session s(large_mode());
  s.add("x", {3, 1, 2});
  const size_t stride = s.in.data.record_stride();
  ASSERT_EQ(s.run("summarize x, detail"), 0);
  EXPECT_EQ(s.in.data.record_stride(), stride);
  EXPECT_EQ(s.result(3), 2);

  Session full;
  full.add("x", {3, 1, 2});
  for (int k = 0; full.in.data.used_width() + 80 <= full.in.data.record_width(); ++k)
    full.in.data.new_variable("s" + std::to_string(k), string_type(80));
  const int spare = full.in.data.record_width() - full.in.data.used_width();
  if (spare >= 2) full.in.data.new_variable("fill", string_type(spare - 1));
  EXPECT_EQ(full.run("summarize x, detail"), 902);
  EXPECT_NE(full.out.find("no room to add more variables"), std::string::npos) << full.out;
}

}  // namespace
}  // namespace korex::testing
