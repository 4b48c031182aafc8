// The passes over the data take short cuts when every observation of a range
// counts (several variables per record, chunks read ahead, direct look-ups);
// with an if condition they go observation by observation. Both must give
// the same figures to the last bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "korex/interp/blockstore.h"
#include "tests/korex-stats/stats_fixture.h"

namespace korex::testing {
namespace {

// Variables of every storage type, missing at different rates so that the
// blocks of the running sums end at different observations for each (two
// floats side by side, which are read together).
void fill(Session& s, int n) {
  TestRandom r(7);
  const struct {
    const char* name;
    uint8_t type;
    double scale, offset, missing_rate;
  } vars[] = {
      {"d1", kTypeDouble, 100, 0, 0},        {"f1", kTypeFloat, 1, 0, 0.03},
      {"big", kTypeDouble, 1, 1e9, 0.2},     {"l1", kTypeLong, 1e5, -5e4, 0.01},
      {"i1", kTypeInt, 6e4, -3e4, 0.5},      {"b1", kTypeByte, 200, -100, 0.07},
      {"f2", kTypeFloat, -1000, 0, 0.9},     {"f3", kTypeFloat, 3, 0, 0.15},
      {"tiny", kTypeDouble, 1e-300, 0, 0.1},
      {"c1", kTypeDouble, 0, 5, 0},          {"z0", kTypeDouble, 0, -0.0, 0.3},
  };
  for (const auto& v : vars) {
    std::vector<double> x(static_cast<size_t>(n));
    for (double& e : x) {
      const double u = r.uniform() * v.scale + v.offset;
      const bool whole = v.type == kTypeLong || v.type == kTypeInt || v.type == kTypeByte;
      e = r.uniform() < v.missing_rate ? kMissing : whole ? double(int(u)) : u;
    }
    s.add(v.name, x, v.type);
  }
  const size_t count = static_cast<size_t>(n);
  std::vector<double> g(count), h(count), y(count);
  for (int i = 0; i < n; ++i) {
    g[size_t(i)] = double(int(r.uniform() * 9) - 3);
    h[size_t(i)] = r.uniform() < 0.1 ? kMissing : double(int(r.uniform() * 4)) + (i % 7 == 0 ? 0.5 : 0);
    y[size_t(i)] = 3 * g[size_t(i)] + r.normal();
  }
  s.add("g", g, kTypeInt);
  s.add("h", h);
  s.add("y", y);
  s.in.data.new_variable("s", string_type(8));
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The bytes of the stored estimation results (a repeated fit of the same
// shape writes over the same blocks).
std::string estimates(const Session& s) {
  std::string bytes;
  for (BlockId b = s.in.store.next(kNoBlock, kBlockEstimates); b != kNoBlock; b = s.in.store.next(b, kBlockEstimates)) {
    bytes += s.in.store.name(b);
    bytes.append(reinterpret_cast<const char*>(s.in.store.data(b)), size_t(s.in.store.data_bytes(b)));
  }
  return bytes;
}

TEST(PassPaths, EveryObservationAndConditionAgree) {
  Session s;
  fill(s, 2000);
  // The results are those of the last variable: each takes its turn there,
  // and so each lane of the pass over several variables.
  const std::vector<std::string> names = {"d1", "f1", "big", "l1", "i1", "b1", "f2", "f3", "tiny", "c1", "z0", "s"};
  std::vector<std::string> commands;
  for (size_t k = 0; k < names.size(); ++k) {
    std::string line = "summarize";
    for (size_t j = 1; j <= names.size(); ++j) line += " " + names[(k + j) % names.size()];
    commands.push_back(line);
  }
  for (const char* c : {
      "summarize f2 i1 big d1 b1",
      "summarize d1 big i1 f2 tiny, detail",
      "regress y g d1 f1 l1 b1 f2 f3",
      "regress y big i1 tiny",
      "correlate y g d1 f1",
      "tabulate g",
      "tabulate h, missing",
      "tabulate g h, chi2",
  })
    commands.push_back(c);
  // Ranges that start and end inside the chunks the passes read.
  const char* ranges[][2] = {{"in 70/1900", "if _n >= 70 & _n <= 1900"}, {"in 1/2000", "if 1"}, {"in 5/5", "if _n == 5"}};
  for (const std::string& cmd : commands) {
    const size_t comma = cmd.find(',');
    for (const auto& range : ranges) {
      auto with = [&](const char* r) {
        return comma == std::string::npos ? cmd + " " + r : cmd.substr(0, comma) + " " + r + cmd.substr(comma);
      };
      const int rc = s.run(with(range[0]));
      std::vector<double> every(s.in.result_table, s.in.result_table + kResultEntries);
      const std::string shown = s.out, stored = estimates(s);
      EXPECT_EQ(s.run(with(range[1])), rc) << with(range[1]);
      EXPECT_EQ(s.out, shown) << with(range[1]);
      EXPECT_EQ(estimates(s), stored) << with(range[1]);
      for (int i = 0; i < kResultEntries; ++i)
        EXPECT_TRUE(same_bits(s.in.result_table[i], every[size_t(i)])) << with(range[1]) << " _result(" << i << ")";
    }
  }
}

// Many values take a selection of the shown ranks only; they must be those
// of the whole order (ties, a skewed spread, negative values, missing ones).
TEST(PassPaths, DetailRanksOfManyValues) {
  Session s;
  const int n = 32000;  // more than the selection takes in one counting pass
  for (const char* line : {"set obs 32000", "generate double spread = (uniform() - 0.1) * 100 if mod(_n, 97) != 0",
                           "generate double ties = int(uniform() * uniform() * 50)"})
    ASSERT_EQ(s.run(line), 0) << line;
  for (const char* name : {"spread", "ties"}) {
    const int v = s.in.data.find_variable(name, LookupMode::kExisting);
    std::vector<double> x;
    for (int i = 1; i <= n; ++i)
      if (!is_missing(s.in.data.get_number(v, i))) x.push_back(s.in.data.get_number(v, i));
    std::sort(x.begin(), x.end());
    auto percentile = [&](double pct) {
      const double t = double(x.size()) * pct / 100;
      const size_t i = size_t(t);
      return double(i) == t ? (x[i - 1] + x[i]) / 2 : x[i];
    };
    ASSERT_EQ(s.run(std::string("quietly summarize ") + name + ", detail"), 0);
    EXPECT_EQ(s.result(1), double(x.size())) << name;
    EXPECT_EQ(s.result(5), x.front()) << name;
    EXPECT_EQ(s.result(6), x.back()) << name;
    const double shown[] = {5, 10, 25, 50, 75, 90, 95};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(s.result(7 + k), percentile(shown[k])) << name << " " << shown[k] << "%";
  }
}

}  // namespace
}  // namespace korex::testing
