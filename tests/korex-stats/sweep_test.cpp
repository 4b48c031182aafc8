// The sweep operator: inverses, pivot order, dropped indices, the index held
// back for the last step and the tolerance controls.
#include "korex/stats/sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace korex {
namespace {

using Rows = std::vector<std::vector<double>>;

SquareMatrix from_rows(const Rows& rows, int offset) {
  SquareMatrix m;
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t j = 0; j < rows.size(); ++j) m.a[i + offset][j + offset] = rows[i][j];
  return m;
}

TEST(Sweep, InvertsSymmetricBlocks) {
  struct Case {
    const char* what;
    Rows a;
  } cases[] = {
      {"diagonal", {{4, 0, 0}, {0, 2, 0}, {0, 0, 0.5}}},
      {"dense", {{4, 2, 0.6}, {2, 5, 1}, {0.6, 1, 3}}},
      {"badly scaled", {{1e8, 3e3, 1}, {3e3, 1, 1e-4}, {1, 1e-4, 1e-6}}},
  };
  for (const Case& c : cases) {
    const int n = int(c.a.size());
    SquareMatrix m = from_rows(c.a, 2);
    uint8_t state[kMomentSize] = {};
    sweep_block(m, 2, 1 + n, -1, SweepControls{}, state);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(state[i + 2], kSwept) << c.what;
      for (int j = 0; j < n; ++j) {
        double product = 0;  // (A^-1 A)_ij
        for (int k = 0; k < n; ++k) product += double(m.a[i + 2][k + 2]) * c.a[k][j];
        EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-9) << c.what << " " << i << "," << j;
      }
    }
  }
}

TEST(Sweep, CarriesRegressionOfUnsweptIndices) {
  // Index 1 is y = 2 a - 3 b exactly: after sweeping a (2) and b (3) its
  // residual is 0 and the swept rows hold the coefficients.
  std::vector<double> a = {1, 2, 3, 4, 5}, b = {2, 1, 4, 3, 6}, y(5);
  for (int i = 0; i < 5; ++i) y[i] = 2 * a[i] - 3 * b[i];
  std::vector<std::vector<double>*> cols = {&y, &a, &b};
  SquareMatrix m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 5; ++k) s += (*cols[i])[k] * (*cols[j])[k];
      m.a[i + 1][j + 1] = s;
    }
  uint8_t state[kMomentSize] = {};
  sweep_block(m, 2, 3, -1, SweepControls{}, state);
  EXPECT_NEAR(double(m.a[2][1]), 2, 1e-12);
  EXPECT_NEAR(double(m.a[3][1]), -3, 1e-12);
  EXPECT_NEAR(double(m.a[1][2]), -2, 1e-12);
  EXPECT_NEAR(double(m.a[1][1]), 0, 1e-9);
}

TEST(Sweep, DropsCollinearIndexSweptSecond) {
  struct Case {
    const char* what;
    Rows a;
    SweepControls controls;
    int last;
    std::vector<int> dropped;  // offsets within the block
  } cases[] = {
      // Two identical columns: equal diagonals, the lower index goes first.
      {"identical", {{5, 5}, {5, 5}}, {}, -1, {1}},
      // c = a + b: c (the largest) goes first, then a and b tie and b drops.
      {"sum", {{2, 1, 3}, {1, 4, 5}, {3, 5, 8}}, {}, -1, {1}},
      // In index order the last of the three drops instead.
      {"sum in order", {{2, 1, 3}, {1, 4, 5}, {3, 5, 8}}, {1e-19, 1e-9, 0}, -1, {2}},
      // Held back for the last step, the largest index is the one dropped.
      {"held back", {{2, 1, 3}, {1, 4, 5}, {3, 5, 8}}, {}, 4, {2}},
      // A zero column falls below the 1e-9 tolerance of a zero diagonal.
      {"zero", {{0, 0}, {0, 3}}, {}, -1, {0}},
      // A near-collinear pair survives when the relative factor is lowered.
      {"near collinear kept", {{1, 1 - 1e-6}, {1 - 1e-6, 1}}, {1e-19, 1e-15, 1}, -1, {}},
      {"near collinear dropped", {{1, 1 - 1e-6}, {1 - 1e-6, 1}}, {1e-19, 1e-5, 1}, -1, {1}},
  };
  for (const Case& c : cases) {
    const int n = int(c.a.size());
    SquareMatrix m = from_rows(c.a, 2);
    uint8_t state[kMomentSize] = {};
    sweep_block(m, 2, 1 + n, c.last, c.controls, state);
    for (int i = 0; i < n; ++i) {
      bool expect_dropped = std::find(c.dropped.begin(), c.dropped.end(), i) != c.dropped.end();
      EXPECT_EQ(state[i + 2], expect_dropped ? kDropped : kSwept) << c.what << " index " << i;
      if (expect_dropped)
        for (int j = 0; j < kMomentSize; ++j) {
          EXPECT_EQ(double(m.a[i + 2][j]), 0.0) << c.what;
          EXPECT_EQ(double(m.a[j][i + 2]), 0.0) << c.what;
        }
    }
  }
}

}  // namespace
}  // namespace korex
