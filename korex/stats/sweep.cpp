#include "korex/stats/sweep.h"

namespace korex {

namespace {

// Indices at or above `size` hold nothing and are left alone.
void sweep_index(SquareMatrix& m, int k, int size) {
  const Moment d = m.a[k][k];
  for (int i = 0; i < size; ++i) {
    if (i == k) continue;
    const Moment aik = m.a[i][k] / d;
    if (aik == 0) continue;
    for (int j = 0; j < size; ++j)
      if (j != k) m.a[i][j] -= aik * m.a[k][j];
  }
  for (int i = 0; i < size; ++i) {
    if (i == k) continue;
    m.a[i][k] = -m.a[i][k] / d;
    m.a[k][i] = m.a[k][i] / d;
  }
  m.a[k][k] = 1 / d;
}

void drop_index(SquareMatrix& m, int k) {
  for (int i = 0; i < kMomentSize; ++i) m.a[i][k] = m.a[k][i] = 0;
}

// One past the highest index with a non-zero element.
int used_size(const SquareMatrix& m) {
  for (int n = kMomentSize; n > 0; --n)
    for (int j = 0; j < kMomentSize; ++j)
      if (m.a[n - 1][j] != 0 || m.a[j][n - 1] != 0) return n;
  return 0;
}

}  // namespace

void sweep_block(SquareMatrix& m, int f, int t, int last, const SweepControls& controls, uint8_t state[kMomentSize]) {
  Moment tol[kMomentSize] = {};
  for (int i = f; i <= t; ++i) {
    if (m.a[i][i] < 0) m.a[i][i] = 0;
    Moment d = m.a[i][i];
    tol[i] = d == 0 ? controls.relative : d * controls.relative;
    if (tol[i] < controls.floor) tol[i] = controls.floor;
    state[i] = kNotSwept;
  }
  for (int step = f; step <= t; ++step) {
    const bool final_step = step == t;
    int k = -1;
    for (int i = f; i <= t; ++i) {
      if (state[i] != kNotSwept) continue;
      if (i == last && !final_step) continue;
      if (k < 0 || (controls.pivot != 0 && m.a[i][i] > m.a[k][k])) k = i;
    }
    if (k < 0) break;
    if (!(m.a[k][k] >= tol[k])) {
      state[k] = kDropped;
      drop_index(m, k);
    } else {
      sweep_index(m, k, used_size(m));
      state[k] = kSwept;
    }
  }
}

}  // namespace korex
