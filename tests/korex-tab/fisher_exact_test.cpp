/*
 * Checks fisher_exact three ways: against a brute-force sum over the tables that share the
 * margins, against pinned p-values, and against the status codes for refused and interrupted
 * calls. The brute-force side fixes the margins and the observed log probability at construction,
 * then places cells recursively while two shared remainder vectors track what each row and column
 * still has to hold. Tables are flat row-major vectors on both sides. Comparisons with a known
 * p-value go through one helper that also checks the status code.
 */
#include "korex/stats/fisher_exact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace korex {
namespace {

// Independent reference: every table with the margins, one by one.
class Enumerator {
 public:
  Enumerator(const std::vector<int32_t>& t, int rows, int cols) : rows_(rows), cols_(cols), cells_(t.size()) {
    rsum_.assign(rows, 0);
    csum_.assign(cols, 0);
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) {
        rsum_[i] += t[i * cols + j];
        csum_[j] += t[i * cols + j];
      }
    // Has to follow the loops, because log_probability reads rsum_ and csum_, which are complete
    // only here.
    observed_ = log_probability(t);
  }

  // Sums the probabilities of the tables no likelier than the observed one. For {3, 1, 1, 3} the
  // five possible tables weigh 1, 16, 36, 16 and 1 seventieths, and those up to 16 add to 34/70 =
  // 0.4857. The remainders start as copies so that rsum_ and csum_ stay intact for
  // log_probability.
  double p_value() {
    row_left_ = rsum_;
    col_left_ = csum_;
    sum_ = 0;
    fill(0);
    return sum_;
  }

 private:
  // Log of (product of row and column factorials) / (n! times the product of cell factorials),
  // with lgamma(x + 1) standing for log x!. For {3, 1, 1, 3} that is 24^4 / (40320 * 36) = 16/70.
  // Working in logs keeps the factorials from overflowing.
  double log_probability(const std::vector<int32_t>& t) const {
    double lp = 0;
    int n = 0;
    for (int r : rsum_) lp += std::lgamma(r + 1.0), n += r;
    for (int c : csum_) lp += std::lgamma(c + 1.0);
    lp -= std::lgamma(n + 1.0);
    for (int32_t x : t) lp -= std::lgamma(x + 1.0);
    return lp;
  }
  // Chooses cell k in row-major order and recurses to k + 1. The last cell of a row must take what
  // the row has left, and a cell of the last row what its column has left, so only the other cells
  // branch.
  void fill(int k) {
    if (k == rows_ * cols_) {
      double lp = log_probability(cells_);
      // Equally likely tables can differ in the last bits because their logs are summed in another
      // order. The slack of 1e-7 keeps such ties, and the observed table itself, in the sum.
      if (lp <= observed_ + 1e-7) sum_ += std::exp(lp);
      return;
    }
    int i = k / cols_, j = k % cols_;
    int lo = 0, hi = std::min(row_left_[i], col_left_[j]);
    if (j == cols_ - 1) lo = hi = row_left_[i];
    if (i == rows_ - 1) lo = hi = col_left_[j];
    // A forced value may exceed the other margin. With rows {3, 1} and columns {2, 2}, a first
    // cell of 0 forces 3 into a column that holds 2, so the branch is dropped.
    if (lo > std::min(row_left_[i], col_left_[j])) return;
    for (int x = lo; x <= hi; ++x) {
      if (j == cols_ - 1 && x != row_left_[i]) continue;
      if (i == rows_ - 1 && x != col_left_[j]) continue;
      cells_[k] = x;
      // Taken off for the recursion and put back after it, so the next x starts from the same
      // remainders. cells_[k] needs no undo, as it is overwritten.
      row_left_[i] -= x;
      col_left_[j] -= x;
      fill(k + 1);
      row_left_[i] += x;
      col_left_[j] += x;
    }
  }

  int rows_, cols_;
  std::vector<int32_t> cells_;
  std::vector<int> rsum_, csum_, row_left_, col_left_;
  double observed_ = 0, sum_ = 0;
};

double fisher(const std::vector<int32_t>& t, int rows, int cols) {
  double p = -1;
  // The fourth argument is the interrupt poll, left empty here. If the call fails, p keeps -1,
  // which no probability can match.
  EXPECT_EQ(fisher_exact(t.data(), rows, cols, {}, &p), kFisherOk);
  return p;
}

TEST(FisherExact, AgreesWithEnumerationOnRandomSmallTables) {
  // A fixed seed gives repeatable tables. The unsigned product wraps at 2^32, and the upper half
  // is used because the low bits of such a generator repeat quickly.
  uint32_t state = 12345;
  auto next = [&](int n) {
    state = state * 1103515245u + 12345u;
    return int((state >> 16) % uint32_t(n));
  };
  const int shapes[][2] = {{2, 2}, {2, 3}, {3, 2}, {3, 3}, {2, 5}, {4, 3}, {3, 4}, {4, 4}, {5, 2}};
  for (const auto& shape : shapes) {
    int rows = shape[0], cols = shape[1];
    for (int trial = 0; trial < 12; ++trial) {
      std::vector<int32_t> t(size_t(rows * cols));
      // The spread is 2 to 6, so cells run from 0 to 5. The second draw zeroes about a third of
      // them, which lets empty rows and columns occur.
      int spread = 2 + next(5);
      for (int32_t& x : t) x = next(spread) * (next(3) == 0 ? 0 : 1);
      double want = Enumerator(t, rows, cols).p_value();
      double got = fisher(t, rows, cols);
      // The tolerance is relative, so small p-values are held to as many digits as large ones.
      EXPECT_NEAR(got, want, 1e-10 * std::max(want, 1e-300)) << rows << "x" << cols << " trial " << trial;
    }
  }
}

// Reference probabilities from R's fisher.test on the same tables.
struct Pinned {
  int rows, cols;
  double p;
  std::vector<int32_t> cells;
};

TEST(FisherExact, MatchesReferenceProbabilitiesToTenDigits) {
  const Pinned cases[] = {
      {2, 2, 0.485714285714286, {3, 1, 1, 3}},
      {3, 3, 0.160839160839161, {2, 0, 1, 0, 3, 1, 1, 1, 4}},
      {5, 8, 0.520117748199521, {1, 3, 1, 7, 1, 0, 3, 1, 0, 0, 0, 1, 1, 0, 1, 2, 1, 3, 1, 1,
                                 0, 2, 2, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 3, 1, 1, 1, 4, 1}},
      {4, 6, 0.554863812945625, {0, 0, 0, 0, 0, 0, 15, 6, 11, 2, 0, 14, 13, 5, 14, 5, 2, 14, 14, 3, 8, 0, 0, 6}},
      {7, 4, 0.794193069431405, {1, 8, 3, 0, 4, 23, 10, 0, 1, 13, 4, 0, 1, 0, 0, 0, 2, 32, 15, 1, 0, 1, 0, 0, 2, 11, 6, 0}},
      {8, 4, 0.844372219450986, {2, 12, 3, 8, 0, 0, 0, 0, 0, 3, 2, 0, 0, 0, 0, 0, 0, 4, 0, 2, 5, 15, 7, 14, 1, 4, 2, 2, 0, 0, 0, 0}},
      {4, 5, 0.301530223361628, {6, 1, 3, 2, 5, 5, 1, 5, 1, 6, 34, 34, 24, 16, 26, 0, 0, 0, 0, 0}},
      {7, 4, 0.311866913303554, {0, 0, 27, 6, 1, 0, 5, 0, 1, 0, 9, 2, 0, 0, 3, 3, 0, 0, 7, 0, 0, 1, 6, 1, 2, 1, 19, 6}},
      {7, 5, 0.100784738903032, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 9, 0, 11, 0, 12, 3, 0, 8, 0, 6, 0, 0, 0, 0, 0, 1, 0, 0, 1, 4, 3, 0, 6, 0, 3}},
      {3, 6, 0.175911376487084, {0, 3, 1, 0, 0, 0, 1, 4, 0, 0, 4, 1, 3, 3, 0, 0, 6, 0}},
      {4, 2, 0.42217741496651, {12, 31, 0, 1, 1, 4, 12, 61}},
      {3, 4, 0.988755465574139, {3, 6, 11, 9, 6, 21, 26, 19, 3, 9, 13, 10}},
      {2, 4, 0.081950133821493, {27, 2, 1, 53, 38, 6, 0, 42}},
      {8, 2, 0.692434016380706, {0, 0, 0, 0, 3, 1, 5, 3, 2, 0, 3, 4, 2, 2, 0, 1}},
      {5, 4, 0.219785042372661, {2, 8, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 4, 7, 6, 6, 1, 8, 5, 6}},
      {10, 7, 0.256742898859746, {0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 4, 0, 0, 1, 1, 1, 0, 0, 0, 0, 4, 0, 1,
                                  0, 1, 1, 0, 2, 1, 3, 0, 2, 2, 0, 2, 0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {2, 9, 0.453799653094519, {5, 6, 17, 12, 18, 12, 5, 21, 27, 1, 1, 3, 7, 2, 7, 1, 9, 7}},
      {2, 10, 0.29920608672671, {7, 6, 3, 4, 5, 8, 7, 10, 2, 2, 4, 6, 4, 4, 6, 2, 6, 9, 10, 1}},
      {8, 5, 0.11317210500634, {0, 0, 0, 0, 1, 3, 1, 0, 0, 6, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1,
                                2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 4, 7, 0, 0, 0, 2}},
      {2, 7, 0.235635372024881, {30, 12, 16, 8, 13, 12, 16, 12, 10, 7, 5, 10, 2, 3}},
      {8, 4, 0.555153025975689, {2, 2, 1, 8, 0, 5, 1, 1, 1, 2, 1, 4, 1, 2, 1, 1, 0, 4, 1, 4, 0, 6, 1, 8, 1, 4, 0, 3, 0, 1, 1, 1}},
      {12, 2, 0.813299340961959, {7, 5, 3, 3, 11, 8, 16, 9, 3, 3, 9, 2, 11, 6, 4, 0, 2, 1, 8, 6, 8, 6, 3, 0}},
  };
  for (const Pinned& c : cases) {
    double got = fisher(c.cells, c.rows, c.cols);
    EXPECT_NEAR(got, c.p, 1e-10 * c.p) << c.rows << "x" << c.cols << " p " << c.p;
  }
}

TEST(FisherExact, EdgeTables) {
  // Tables with only one row or column in use have a single arrangement.
  EXPECT_EQ(fisher({5, 0, 3, 0}, 2, 2), 1.0);
  EXPECT_EQ(fisher({4, 7, 1}, 1, 3), 1.0);
  // Empty rows and columns do not change the result.
  EXPECT_NEAR(fisher({3, 0, 1, 0, 0, 0, 1, 0, 3}, 3, 3), 0.485714285714286, 1e-12);
  // Ties: the mirrored table has exactly the observed probability and counts.
  EXPECT_NEAR(fisher({2, 1, 1, 2}, 2, 2), 1.0, 1e-12);
  // Only the observed table and its mirror count, each with probability 1 / C(20, 10) = 1/184756.
  EXPECT_NEAR(fisher({10, 0, 0, 10}, 2, 2), 2.0 * 1.0 / 184756.0, 1e-15);
  // The largest total a double's factorials allow.
  double p = -1;
  // The total is 170, and 170! is the last factorial a double can hold. The p-value is 2 / C(170,
  // 85), about 2e-50, so it must come out tiny but not zero.
  std::vector<int32_t> big = {85, 0, 0, 85};
  EXPECT_EQ(fisher_exact(big.data(), 2, 2, {}, &p), kFisherOk);
  EXPECT_GT(p, 0.0);
  EXPECT_LT(p, 1e-40);
}

TEST(FisherExact, RefusalsAndInterrupt) {
  double p = -7;
  // One more than the largest total: 171.
  std::vector<int32_t> too_big = {86, 0, 0, 85};
  EXPECT_EQ(fisher_exact(too_big.data(), 2, 2, {}, &p), kFisherTooLarge);
  // The cells still add up to 5, so a check of the total alone would accept this table.
  std::vector<int32_t> negative = {1, -1, 2, 3};
  EXPECT_EQ(fisher_exact(negative.data(), 2, 2, {}, &p), kFisherBadTable);
  EXPECT_EQ(fisher_exact(negative.data(), 0, 2, {}, &p), kFisherBadTable);
  EXPECT_EQ(p, -7);
  // A table with a large network: the poll stops it and leaves p alone.
  std::vector<int32_t> t = {0, 0, 0, 0, 5, 0, 0, 1, 0, 1, 0, 0, 4, 1, 0, 3, 1, 0, 2, 2, 2, 0, 1, 1,
                            0, 0, 4, 1, 2, 0, 0, 1, 0, 0, 6, 1, 3, 0, 0, 1, 1, 0, 4, 0, 0, 0, 0, 1};
  int polls = 0;
  // The poll asks to stop on its third call. A count of exactly 3 afterwards shows that it isn't
  // called again once it has returned true.
  EXPECT_EQ(fisher_exact(t.data(), 6, 8, [&] { return ++polls >= 3; }, &p), kFisherInterrupted);
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(p, -7);
}

}  // namespace
}  // namespace korex
