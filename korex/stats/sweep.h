// The symmetric sweep operator with pivoting by the largest remaining
// diagonal element and a relative tolerance that drops collinear indices.
#pragma once
#include <cstdint>

#include "korex/stats/moments.h"

namespace korex {

struct SquareMatrix {
  Moment a[kMomentSize][kMomentSize] = {};
};

enum SweepState : uint8_t { kNotSwept = 0, kSwept = 1, kDropped = 2 };

// The controls of `set tol`.
struct SweepControls {
  double floor = 1.0e-19;     // absolute tolerance floor
  double relative = 1.0e-9;   // relative tolerance factor
  int pivot = 1;              // 0 sweeps in index order
};

// Sweeps indices f..t of `m`. The pivot of each step is the not yet swept,
// not dropped index with the largest current diagonal (ties: the lowest), or
// the lowest index when `controls.pivot` is 0; `last` (or -1) is held back for
// the final step. An index whose current diagonal falls below its tolerance
// (its diagonal before sweeping times the relative factor, at least the
// floor) is dropped: its row and column become 0. Afterwards the swept block
// holds the inverse of the block as given; for a swept s and an unswept u,
// a[s][u] is the coefficient of s in the regression of u on the swept ones,
// a[u][s] its negative, and a[u][u] the residual sum of products.
// `state` receives kSwept or kDropped for every index f..t.
void sweep_block(SquareMatrix& m, int f, int t, int last, const SweepControls& controls, uint8_t state[kMomentSize]);

// The same sweep on an n x n matrix of any size held by rows (`a[i * n + j]`),
// in the precision T (double, long double or Moment). When `reference` is
// given, the tolerances are taken from its diagonal values instead of the
// current ones: a block swept after others then still drops the indices that
// are collinear with the earlier ones. `state` has n entries.
template <typename T>
void sweep_dense(T* a, int n, int f, int t, int last, const SweepControls& controls, uint8_t* state,
                 const T* reference = nullptr);

}  // namespace korex
