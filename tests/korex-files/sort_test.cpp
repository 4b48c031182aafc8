// sort: the order of ties after the shuffle and quicksort, the ordered and
// reverse-ordered shortcuts, ranges, string and missing keys, the sort list
// and interruption.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "korex/data/sort.h"
#include "platform/interrupt.h"
#include "tests/support/korex_session.h"

namespace korex_test {
namespace {

using korex::kMissing;

// Numeric key k and an identifying id, observation by observation.
void fill(Session& s, const std::vector<double>& keys) {
  // The tests rely on this order of adding: k is variable 1 and id variable 2, in put_number as
  // well as in sort_list.
  s.add("k", korex::kTypeFloat);
  s.add("id", korex::kTypeInt);
  // A failed ASSERT leaves only this helper; the calling test would go on.
  ASSERT_EQ(s.in.data.set_observations(int(keys.size())), 0);
  for (int i = 1; i <= int(keys.size()); ++i) {
    s.in.data.put_number(1, i, keys[size_t(i - 1)]);
    s.in.data.put_number(2, i, i);
  }
}

// The default v = 2 is the id of fill(); tests that lay out their own variables pass the number.
std::vector<int> ids(const Session& s, int v = 2) {
  std::vector<int> r;
  for (int i = 1; i <= s.in.data.N; ++i) r.push_back(int(s.in.data.get_number(v, i)));
  return r;
}

class Sort : public ::testing::Test {
 protected:
  Session s;  // a fresh run: the shuffle generator starts at 1001
};

TEST_F(Sort, TiesComeOutInTheOrderOfTheShuffleGenerator) {
  fill(s, {3, 1, 2, 3, 1, 2, 3, 1});
  ASSERT_EQ(s.run("sort k"), 0);
  EXPECT_EQ(ids(s), std::vector<int>({2, 5, 8, 3, 6, 1, 7, 4}));
  // sort_list holds variable numbers, here that of k.
  EXPECT_EQ(s.in.data.sort_list, std::vector<int16_t>({1}));
  // The generator goes on where it stopped, so the same keys sorted again
  // after another sort give other ties.
  ASSERT_EQ(s.run("sort id"), 0);
  EXPECT_EQ(ids(s), std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(s.run("sort k"), 0);
  EXPECT_EQ(ids(s), std::vector<int>({8, 5, 2, 6, 3, 7, 4, 1}));
  // By the plain algorithm each of the three sorts meets mixed keys and exchanges 8 times, so this
  // state follows 3 x 16 = 48 drawn positions. It changes if a sort draws once more or less.
  EXPECT_EQ(s.in.sort_shuffle, 2092092777u);
}

TEST_F(Sort, OrderedAndReversedRangesAndMissingKeys) {
  struct Case {
    const char* what;
    std::vector<double> keys;
    std::vector<int> ids;
    bool shuffled;
  } cases[] = {
      {"ascending with ties stays", {1, 1, 2, 5, 5}, {1, 2, 3, 4, 5}, false},
      {"descending is reversed, ties too", {3, 3, 2, 1}, {4, 3, 2, 1}, false},
      {"descending after equal neighbours", {4, 4, 3, 3, 1}, {5, 4, 3, 2, 1}, false},
      {"all equal", {7, 7, 7}, {1, 2, 3}, false},
      {"missing values come last", {kMissing, 2, -1, kMissing, 0}, {3, 5, 2, 4, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture's session would carry its generator on from case to case; a new one starts at
    // 1001 again, which the last check of the loop needs.
    Session t;
    fill(t, c.keys);
    ASSERT_EQ(t.run("sort k"), 0);
    EXPECT_EQ(ids(t), c.ids);
    EXPECT_EQ(t.in.data.sort_list, std::vector<int16_t>({1}));
    // A state other than 1001 shows that the shuffle ran. In the missing-value case the keys fall,
    // fall and then rise, so neither shortcut applies and the two missing values come out as 4, 1.
    EXPECT_EQ(t.in.sort_shuffle != 1001u, c.shuffled);
  }
}

TEST_F(Sort, StringKeysCompareByBytesAndSecondKeysBreakTies) {
  s.add("name", korex::string_type(3));
  s.add("n", korex::kTypeInt);
  s.add("id", korex::kTypeInt);
  const char* names[] = {"a", "B", "", "a", "b", "B"};
  const double ns[] = {2, 1, 5, 1, 0, 0};
  ASSERT_EQ(s.in.data.set_observations(6), 0);
  for (int i = 1; i <= 6; ++i) {
    s.in.data.put_string(1, i, names[i - 1]);
    s.in.data.put_number(2, i, ns[i - 1]);
    s.in.data.put_number(3, i, i);
  }
  ASSERT_EQ(s.run("sort name n"), 0);
  // In byte order "" comes first, then "B" (66), "a" (97) and "b" (98). Within "B", n is 0 for id
  // 6 and 1 for id 2; within "a" it is 1 for id 4 and 2 for id 1.
  EXPECT_EQ(ids(s, 3), std::vector<int>({3, 6, 2, 4, 1, 5}));
  EXPECT_EQ(s.in.data.sort_list, std::vector<int16_t>({1, 2}));
}

TEST_F(Sort, RangesOrderOnlyTheirObservationsAndKeepTheListAsSpecified) {
  fill(s, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
  s.in.data.sort_list = {2};
  ASSERT_EQ(s.run("sort k in 1/4"), 0);
  EXPECT_EQ(ids(s), std::vector<int>({4, 3, 2, 1, 5, 6, 7, 8, 9, 10}));
  // With only observations 1 to 4 in order, no list can describe the whole data set any more.
  EXPECT_TRUE(s.in.data.sort_list.empty());
  // A range of equal or single observations leaves the list alone.
  s.in.data.sort_list = {2};
  ASSERT_EQ(s.run("sort k in 5"), 0);
  EXPECT_EQ(s.in.data.sort_list, std::vector<int16_t>({2}));
  ASSERT_EQ(s.run("sort k in 5/10"), 0);
  EXPECT_TRUE(s.in.data.sort_list.empty());
  EXPECT_EQ(ids(s), std::vector<int>({4, 3, 2, 1, 10, 9, 8, 7, 6, 5}));
}

TEST_F(Sort, LargeRandomDataEndOrderedAndComplete) {
  std::vector<double> keys;
  uint32_t x = 12345;
  for (int i = 0; i < 5000; ++i) {
    // The unsigned product wraps modulo 2^32, so the same keys come on every run. Only 97
    // different values among 5000 observations give plenty of ties.
    x = x * 1103515245u + 12345u;
    keys.push_back(double((x >> 16) % 97));
  }
  fill(s, keys);
  // With id as second key no two observations tie, so just one order is right, whatever the
  // shuffle did.
  ASSERT_EQ(s.run("sort k id"), 0);
  // Ids run from 1 to 5000, so entry 0 stays unused. No id seen twice in 5000 observations means
  // none was lost.
  std::vector<bool> seen(5001, false);
  for (int i = 1; i <= 5000; ++i) {
    int id = int(s.in.data.get_number(2, i));
    ASSERT_FALSE(seen[size_t(id)]);
    seen[size_t(id)] = true;
    if (i > 1) {
      double a = s.in.data.get_number(1, i - 1), b = s.in.data.get_number(1, i);
      ASSERT_TRUE(a < b || (a == b && s.in.data.get_number(2, i - 1) < id)) << i;
    }
  }
}

TEST_F(Sort, InterruptionStopsWithCodeOneAndAnEmptySortList) {
  fill(s, {2, 3, 1, 5, 4});
  s.in.data.sort_list = {2};
  // The request is already pending when the sort starts. The keys rise, fall and rise again, so
  // the ordered and reversed shortcuts do not apply.
  platform::raise_interrupt();
  int rc = korex::sort_observations(s.in, {1}, 1, 5);
  // Cleared before the checks, as the flag outlives this session and would stop later tests.
  platform::clear_interrupt();
  EXPECT_EQ(rc, 1);
  EXPECT_TRUE(s.in.data.sort_list.empty());
}

TEST(SortLarge, InterruptionLeavesTheObservationsAsTheyWere) {
  korex::StartupOptions large;
  large.large_data = true;
  Session s(large);
  constexpr int n = 300000;
  const int k = s.add("k", korex::kTypeDouble), id = s.add("id", korex::kTypeLong);
  ASSERT_EQ(s.in.data.set_observations(n), 0);
  for (int i = 1; i <= n; ++i) {
    // The product passes the range of int (300000 x 7919 is about 2.4 billion), hence long. 7919
    // shares no factor with 1000, so every one of the 1000 keys occurs 300 times; eighths are
    // exact in a double.
    s.in.data.put_number(k, i, double((long(i) * 7919) % 1000) / 8);
    s.in.data.put_number(id, i, i);
  }
  s.in.data.sort_list = {2};
  platform::raise_interrupt();
  int rc = korex::sort_observations(s.in, {k}, 1, n);
  platform::clear_interrupt();
  EXPECT_EQ(rc, 1);
  EXPECT_TRUE(s.in.data.sort_list.empty());
  for (int i = 1; i <= n; ++i) ASSERT_EQ(s.in.data.get_number(id, i), i) << i;
}

// A break at any moment of a large sort either comes too late (the data
// are sorted) or leaves every observation where it was: with the index in
// record order, permuted by an earlier sort, and permuted with no room
// left in the records to keep it.
TEST(SortLarge, BreakAtAnyMomentLeavesTheOrderOrSortsCompletely) {
  korex::StartupOptions large;
  large.large_data = true;
  constexpr int n = 600000;
  struct Case {
    const char* name;
    bool permuted;
    bool full_records;
  } cases[] = {{"record order", false, false}, {"permuted", true, false}, {"permuted, no room", true, true}};
  for (const Case& c : cases) {
    for (int delay_us : {500, 2000, 6000, 15000, 40000, 100000}) {
      Session s(large);
      const int k = s.add("k", korex::kTypeDouble), id = s.add("id", korex::kTypeLong);
      const int other = s.add("other", korex::kTypeFloat);
      // Entry 0 stands for no variable, so the one true entry drops `other`, variable 3. That
      // frees room in the records, which the next line checks.
      if (!c.full_records) s.in.data.drop_variables({false, false, false, true});  // by variable number
      ASSERT_EQ(s.in.data.record_room() == 0, c.full_records) << c.name;
      ASSERT_EQ(s.in.data.set_observations(n), 0);
      for (int i = 1; i <= n; ++i) {
        s.in.data.put_number(k, i, double((long(i) * 7919) % 100003) / 8);
        s.in.data.put_number(id, i, i);
        if (c.full_records) s.in.data.put_number(other, i, double((long(i) * 104729) % 1009));
      }
      if (c.permuted) {
        // This sort leaves the index permuted. With full records the key is `other`, so k is still
        // scattered for the sort under test.
        ASSERT_EQ(korex::sort_observations(s.in, {c.full_records ? other : k}, 1, n), 0);
        // Numbers the observations by their present position, so that any later move shows in the
        // ids.
        ASSERT_EQ(s.run("replace id = _n"), 0) << s.out;
        if (!c.full_records) {
          // k was just sorted ascending; changing its sign makes it descending, so the next sort
          // has work to do.
          ASSERT_EQ(s.run("replace k = -k"), 0) << s.out;
        }
      }
      const std::vector<int> before = ids(s, id);
      std::thread breaker([delay_us] {
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
        platform::raise_interrupt();
      });
      const int rc = korex::sort_observations(s.in, {k}, 1, n);
      // Join before clearing: a breaker still asleep would raise the interrupt after the clear and
      // stop the next round instead.
      breaker.join();
      platform::clear_interrupt();
      SCOPED_TRACE(std::string(c.name) + ", break after " + std::to_string(delay_us) + " us");
      // The break came too late or met no more checks. Ties may stand in any order, so the keys
      // need only not fall, and the sorted ids must be exactly 1 to n, with none lost or doubled.
      if (rc == 0) {
        for (int i = 2; i <= n; ++i) ASSERT_LE(s.in.data.get_number(k, i - 1), s.in.data.get_number(k, i)) << i;
        std::vector<int> sorted_ids = ids(s, id);
        std::sort(sorted_ids.begin(), sorted_ids.end());
        std::vector<int> all(n);
        for (int i = 0; i < n; ++i) all[size_t(i)] = i + 1;
        ASSERT_EQ(sorted_ids, all);
      } else {
        ASSERT_EQ(rc, 1);
        EXPECT_TRUE(s.in.data.sort_list.empty());
        // Ids are compared position by position with those taken just before the sort, so even an
        // exchange of two tied observations would show.
        ASSERT_EQ(ids(s, id), before);
      }
    }
  }
}

TEST_F(Sort, SyntaxErrors) {
  fill(s, {1, 2});
  EXPECT_EQ(s.run("sort"), 100);
  EXPECT_EQ(s.take_output(), "varlist required\n");
  EXPECT_EQ(s.run("sort k if k>1"), 101);
  EXPECT_EQ(s.run("sort k, stable"), 101);
}

}  // namespace
}  // namespace korex_test
