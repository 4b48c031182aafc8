// sort against a plain transcription of its algorithm (neighbour scan,
// reversal, shuffle, last-element quicksort on the observations): the fast
// paths must give the very same order, ties included, and leave the shuffle
// generator in the same state, on every kind of key and in both memory modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "korex/data/sort.h"
#include "tests/support/korex_session.h"

namespace korex_test {
namespace {

using korex::kMissing;

// The keys of the observations as the comparison sees them.
struct Row {
  // Numbers and strings lie in separate lists, each in key order, so a place in a list is not the
  // key's number: for keys (string, number, number) the last key is numbers[1].
  std::vector<double> numbers;
  std::vector<std::string> texts;
};

// Positions are 1-based, and only the entries of at_ move: rows_ stays as built, and at_[p - 1]
// names the original row now standing at position p. The steps must stay literal, since another
// sequence of comparisons or exchanges would put ties in another order.
class ReferenceSort {
 public:
  ReferenceSort(std::vector<Row> rows, std::vector<bool> is_string)
      : rows_(std::move(rows)), is_string_(std::move(is_string)) {
    for (size_t i = 0; i < rows_.size(); ++i) at_.push_back(int(i));
  }

  // The observation numbers (0-based, as at the start) position by position.
  const std::vector<int>& order() const { return at_; }

  // Sorts positions first to last, both included. The returns for equal, ascending and descending
  // ranges come before the shuffle, so they leave `state` untouched; korex must match that too.
  void sort(int first, int last, uint32_t& state) {
    if (first >= last) return;
    int p = first, direction = 0;
    // The ++p still runs after the first unequal pair is found, so the next scan starts at that
    // pair's right member: for keys 4 4 3 3 1 the pair is positions 2 and 3, and p ends as 3. A
    // direction of -1 means ascending, 1 descending.
    for (; p < last && direction == 0; ++p) direction = compare(p, p + 1);
    if (direction == 0) return;
    bool monotone = true;
    for (int q = p; q < last; ++q) {
      int c = compare(q, q + 1);
      if (c != 0 && c != direction) monotone = false;
    }
    if (monotone && direction < 0) return;
    if (monotone) {
      // Mirroring the range turns ties around as well: keys 3 3 2 1 with ids 1 2 3 4 come out as
      // ids 4 3 2 1. With an odd count the middle observation stays.
      for (int j = 0; j < (last - first + 1) / 2; ++j) exchange(first + j, last - j);
      return;
    }
    const int n = last - first + 1;
    // n exchanges take 2n positions from the generator. Drawing a and b in separate statements
    // fixes which comes first, which the order of evaluating call arguments would not.
    for (int k = 0; k < n; ++k) {
      int a = korex::next_shuffle_position(state, first, n);
      int b = korex::next_shuffle_position(state, first, n);
      exchange(a, b);
    }
    quicksort(first, last);
  }

 private:
  // The result is exactly -1, 0 or 1 because sort() tests it for equality with `direction`; strcmp
  // promises only a sign. The counters s and d step through the two lists of Row while k steps
  // through the keys.
  int compare(int a, int b) const {
    const Row& x = rows_[size_t(at_[size_t(a - 1)])];
    const Row& y = rows_[size_t(at_[size_t(b - 1)])];
    for (size_t k = 0, s = 0, d = 0; k < is_string_.size(); ++k) {
      if (is_string_[k]) {
        int c = std::strcmp(x.texts[s].c_str(), y.texts[s].c_str());
        ++s;
        if (c != 0) return c < 0 ? -1 : 1;
      } else {
        double u = x.numbers[d], v = y.numbers[d];
        ++d;
        // A NaN fails both tests, so it ties with every number and the next key decides. Zeros of
        // both signs tie as well.
        if (u < v) return -1;
        if (u > v) return 1;
      }
    }
    return 0;
  }
  void exchange(int a, int b) { std::swap(at_[size_t(a - 1)], at_[size_t(b - 1)]); }

  // The pivot stays at hi until the scans meet. Keys 3 1 2: i stops at the 3 and j at the 1, they
  // are exchanged to 1 3 2, i then stops at position 2 and j at 1, and exchanging positions 2 and
  // 3 gives 1 2 3.
  void quicksort(int lo, int hi) {
    if (lo >= hi) return;
    int i = lo - 1, j = hi;
    while (i < j) {
      // This scan needs no bound, since the pivot compares equal to itself and stops it at hi.
      // Both scans also stop on keys equal to the pivot, so ties do get exchanged.
      do ++i;
      while (compare(i, hi) < 0);
      // No such stop exists on the left, hence the test j > i, which keeps j from running below
      // the range.
      do --j;
      while (j > i && compare(j, hi) > 0);
      if (i < j) exchange(i, j);
    }
    exchange(i, hi);
    quicksort(lo, i - 1);
    quicksort(i + 1, hi);
  }

  std::vector<Row> rows_;
  std::vector<bool> is_string_;
  std::vector<int> at_;
};

// A small generator of its own, so that the data do not depend on korex's.
struct Draw {
  uint64_t x;
  explicit Draw(uint64_t seed) : x(seed * 2654435761u + 1) {}
  uint32_t next() {
    // The multiplication wraps modulo 2^64 by design. The shift by 33 leaves the upper 31 bits, so
    // next() is below 2^31 and unit() lies in [0, 1).
    x = x * 6364136223846793005u + 1442695040888963407u;
    return uint32_t(x >> 33);
  }
  int below(int n) { return int(next() % uint32_t(n)); }
  double unit() { return next() / 2147483648.0; }
};

// Only the function that fits `type` is set; the other is empty and calling it would throw, so
// check() chooses by is_string_type.
struct Key {
  uint8_t type;
  std::function<double(Draw&, int)> number;       // numeric keys
  std::function<std::string(Draw&, int)> text;    // string keys
};

struct Case {
  const char* what;
  std::vector<Key> keys;
  int n;
  int first, last;  // 0 for the whole data set
};

double nan_value() { return std::numeric_limits<double>::quiet_NaN(); }

// Builds the keys and an id, sorts with korex and with the reference, and
// compares the orders and the generator's state; `rounds` sorts run in a row
// so that the state carries over.
void check(Session& s, const Case& c, uint64_t seed, int rounds) {
  SCOPED_TRACE(c.what);
  korex::DataSet& d = s.in.data;
  Draw draw(seed);
  std::vector<int> key_vars;
  std::vector<bool> is_string;
  for (size_t k = 0; k < c.keys.size(); ++k) {
    key_vars.push_back(s.add(("k" + std::to_string(k)).c_str(), c.keys[k].type));
    is_string.push_back(korex::is_string_type(c.keys[k].type));
  }
  const int id = s.add("id", korex::kTypeLong);
  ASSERT_EQ(d.set_observations(c.n), 0);
  std::vector<Row> rows(size_t(c.n));
  for (int i = 1; i <= c.n; ++i) {
    for (size_t k = 0; k < c.keys.size(); ++k) {
      const int v = key_vars[k];
      if (is_string[k]) {
        d.put_string(v, i, c.keys[k].text(draw, i));
        // The reference gets the value read back, not the one drawn, so both sorts compare exactly
        // what the data set holds after storing.
        char buf[81];
        d.get_string(v, i, buf);
        rows[size_t(i - 1)].texts.push_back(buf);
      } else {
        const double x = c.keys[k].number(draw, i);
        if (std::isnan(x)) {
          std::memcpy(d.record(i) + d.var(v).offset, &x, sizeof x);  // as a file may hold it
        } else {
          d.put_number(v, i, x);
        }
        rows[size_t(i - 1)].numbers.push_back(d.get_number(v, i));
      }
    }
    // Counting from 0 makes id the same number that ReferenceSort::order() reports for the row.
    d.put_number(id, i, i - 1);
  }
  const int first = c.first ? c.first : 1, last = c.last ? c.last : c.n;
  ReferenceSort reference(std::move(rows), is_string);
  // Taken before the first sort, so both sides shuffle from the same state.
  uint32_t state = s.in.sort_shuffle;
  // Where the keys have a consistent order, the rounds after the first meet a range already
  // ascending: nothing may move and the state must stand still.
  for (int r = 0; r < rounds; ++r) {
    reference.sort(first, last, state);
    ASSERT_EQ(korex::sort_observations(s.in, key_vars, first, last), 0);
    ASSERT_EQ(s.in.sort_shuffle, state) << "round " << r;
    int wrong = 0;
    // All positions are compared, also those outside first..last, which a range sort must leave
    // alone. Five failures are enough to show a pattern.
    for (int i = 1; i <= c.n && wrong < 5; ++i) {
      const int got = int(d.get_number(id, i)), want = reference.order()[size_t(i - 1)];
      if (got != want) {
        ADD_FAILURE() << "round " << r << " position " << i << ": " << got << " instead of " << want;
        ++wrong;
      }
    }
    // After a difference the two sides start the next round from different orders, so further
    // comparisons would mean nothing.
    if (wrong) return;
  }
}

// With missing_per_100 at 10, draws 0 to 9 of 0 to 99 give a missing value, about one in ten.
Key whole(uint8_t type, int values, int missing_per_100 = 0) {
  return {type,
          [=](Draw& g, int) { return g.below(100) < missing_per_100 ? kMissing : double(g.below(values)); },
          nullptr};
}
Key number(std::function<double(Draw&, int)> f) { return {korex::kTypeDouble, std::move(f), nullptr}; }
Key text(int width, std::function<std::string(Draw&, int)> f) {
  return {korex::string_type(width), nullptr, std::move(f)};
}

// The nearly descending case falls in steps of three equal keys, as -i / 3 is integer division,
// and about one value in 500 is 0.5 instead. Those break the direction, so the data must be
// shuffled and not simply reversed.
std::vector<Case> cases() {
  return {
      {"two small whole-number keys", {whole(korex::kTypeInt, 8), whole(korex::kTypeByte, 5)}, 20000, 0, 0},
      {"one key of three values with missing", {whole(korex::kTypeByte, 3, 10)}, 5000, 0, 0},
      {"doubles with many ties", {number([](Draw& g, int) { return g.below(300) / 7.0; })}, 20000, 0, 0},
      {"doubles with few ties",
       {number([](Draw& g, int) { return double(g.below(1 << 14)) / 1024.0 - 3; })},
       20000,
       0,
       0},
      {"distinct doubles", {number([](Draw& g, int) { return g.unit() * 1e6; })}, 20000, 0, 0},
      {"zeros of both signs and missing values",
       {number([](Draw& g, int) {
         const double v[] = {-0.0, 0.0, -1.5, 2.25, kMissing};
         return v[g.below(5)];
       })},
       6000,
       0,
       0},
      {"whole numbers too far apart to pack",
       {number([](Draw& g, int) { return double(g.below(40)) * 1e13; }), whole(korex::kTypeLong, 3)},
       8000,
       0,
       0},
      {"five keys",
       {whole(korex::kTypeByte, 2), whole(korex::kTypeByte, 2), whole(korex::kTypeByte, 2),
        whole(korex::kTypeByte, 2), whole(korex::kTypeByte, 3)},
       4000,
       0,
       0},
      {"a string key then a number",
       {text(3, [](Draw& g, int) { return std::string(size_t(g.below(3)), char('a' + g.below(3))); }),
        whole(korex::kTypeInt, 4)},
       4000,
       0,
       0},
      {"an unordered value among doubles",
       {number([](Draw& g, int) { return g.below(50) == 0 ? nan_value() : double(g.below(20)); })},
       3000,
       0,
       0},
      {"a range inside the data", {whole(korex::kTypeInt, 30)}, 9000, 1234, 7777},
      {"nearly descending with ties", {number([](Draw& g, int i) { return g.below(500) ? -i / 3 : 0.5; })}, 9000,
       0, 0},
      {"few observations", {whole(korex::kTypeByte, 3)}, 7, 0, 0},
  };
}

TEST(SortOrder, EqualsThePlainAlgorithmOnEveryKindOfKey) {
  uint64_t seed = 1;
  for (const Case& c : cases()) {
    // A new session per case gives an empty data set, so the variable names can be used again.
    Session s;
    check(s, c, seed++, 3);
  }
}

TEST(SortOrder, EqualsThePlainAlgorithmOnLargeData) {
  korex::StartupOptions large;
  large.large_data = true;
  const std::vector<Case> big = {
      {"large: doubles with ties", {number([](Draw& g, int) { return g.below(5000) / 3.0; })}, 700000, 0, 0},
      {"large: distinct doubles", {number([](Draw& g, int) { return g.unit(); })}, 600000, 0, 0},
      {"large: two whole-number keys", {whole(korex::kTypeInt, 8), whole(korex::kTypeByte, 5)}, 600000, 0, 0},
      {"large: a range", {number([](Draw& g, int) { return g.below(1000) * 0.25; })}, 600000, 70001, 590000},
      // Long enough for the first partitions to be shared by all threads.
      {"large: over two million with ties", {number([](Draw& g, int) { return g.below(1 << 20) / 8.0; })},
       2300000, 0, 0},
      {"large: over two million, few keys", {whole(korex::kTypeByte, 3)}, 2300000, 0, 0},
  };
  uint64_t seed = 100;
  for (const Case& c : big) {
    Session s(large);
    check(s, c, seed++, 2);
  }
}

}  // namespace
}  // namespace korex_test
