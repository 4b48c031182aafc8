/*
 * Inverts chosen indices of a symmetric matrix in place by sweeping them one after another, and
 * zeroes those that are nearly collinear. Both entry points lead to sweep_range, which first fixes
 * a tolerance for each index, then at each step picks a pivot, tests it and either sweeps or drops
 * it. sweep_block passes the used corner of a fixed-size matrix, sweep_dense a whole n x n one.
 * The tolerances must be set before the first sweep, since sweeping changes the diagonals still to
 * come.
 */
#include "korex/stats/sweep.h"

#include <cstddef>
#include <vector>

namespace korex {

namespace {

// Sweeps index k of the n x n matrix `a` (rows of `stride` elements).
template <typename T>
void sweep_index(T* a, int stride, int k, int n) {
  // Example with [[4, 2], [2, 3]] and k = 0: element (1, 1) becomes 3 - 2 / 4 * 2 = 2, row 0
  // becomes 0.25, 0.5 and element (1, 0) becomes -0.5.
  const T d = a[k * stride + k];
  const T* rk = a + std::size_t(k) * stride;
  for (int i = 0; i < n; ++i) {
    if (i == k) continue;
    T* ri = a + std::size_t(i) * stride;
    const T aik = ri[k] / d;
    if (aik == 0) continue;
    for (int j = 0; j < k; ++j) ri[j] -= aik * rk[j];
    for (int j = k + 1; j < n; ++j) ri[j] -= aik * rk[j];
  }
  // Row and column k are rescaled after the loop above, which still needs their old values.
  for (int i = 0; i < n; ++i) {
    if (i == k) continue;
    a[std::size_t(i) * stride + k] = -a[std::size_t(i) * stride + k] / d;
    a[std::size_t(k) * stride + i] = a[std::size_t(k) * stride + i] / d;
  }
  a[std::size_t(k) * stride + k] = 1 / d;
}

template <typename T>
void drop_index(T* a, int stride, int k, int n) {
  for (int i = 0; i < n; ++i) a[std::size_t(i) * stride + k] = a[std::size_t(k) * stride + i] = 0;
}

// One past the highest index with a non-zero element.
int used_size(const SquareMatrix& m) {
  for (int n = kMomentSize; n > 0; --n)
    for (int j = 0; j < kMomentSize; ++j)
      if (m.a[n - 1][j] != 0 || m.a[j][n - 1] != 0) return n;
  return 0;
}

// The sweep proper; `size` bounds the indices that can hold anything (the
// rest of the matrix is zero and stays so).
template <typename T>
void sweep_range(T* a, int stride, int size, int f, int t, int last, const SweepControls& controls, uint8_t* state,
                 const T* reference) {
  std::vector<T> tol(std::size_t(t + 1), T(0));
  for (int i = f; i <= t; ++i) {
    T& diagonal = a[std::size_t(i) * stride + i];
    if (diagonal < 0) diagonal = 0;
    T d = reference != nullptr ? reference[std::size_t(i) * stride + i] : diagonal;
    // A diagonal of 4 with factor 1e-9 gives 4e-9. A zero one takes the factor itself, so with the
    // default controls the index fails the test below and is dropped.
    tol[i] = d <= 0 ? T(controls.relative) : d * T(controls.relative);
    if (tol[i] < T(controls.floor)) tol[i] = T(controls.floor);
    state[i] = kNotSwept;
  }
  auto diag = [&](int i) { return a[std::size_t(i) * stride + i]; };
  for (int step = f; step <= t; ++step) {
    const bool final_step = step == t;
    int k = -1;
    for (int i = f; i <= t; ++i) {
      if (state[i] != kNotSwept) continue;
      if (i == last && !final_step) continue;
      if (k < 0 || (controls.pivot != 0 && diag(i) > diag(k))) k = i;
    }
    if (k < 0) break;
    // Written as a negated >= so that a NaN diagonal is dropped too.
    if (!(diag(k) >= tol[k])) {
      state[k] = kDropped;
      drop_index(a, stride, k, size);
    } else {
      sweep_index(a, stride, k, size);
      state[k] = kSwept;
    }
  }
}

}  // namespace

void sweep_block(SquareMatrix& m, int f, int t, int last, const SweepControls& controls, uint8_t state[kMomentSize]) {
  sweep_range<Moment>(&m.a[0][0], kMomentSize, used_size(m), f, t, last, controls, state, nullptr);
}

template <typename T>
void sweep_dense(T* a, int n, int f, int t, int last, const SweepControls& controls, uint8_t* state, const T* reference) {
  sweep_range<T>(a, n, n, f, t, last, controls, state, reference);
}

template void sweep_dense<double>(double*, int, int, int, int, const SweepControls&, uint8_t*, const double*);
template void sweep_dense<long double>(long double*, int, int, int, int, const SweepControls&, uint8_t*, const long double*);
template void sweep_dense<Moment>(Moment*, int, int, int, int, const SweepControls&, uint8_t*, const Moment*);

}  // namespace korex
