/*
 * Marginal totals of the counts come first, since everything later draws on them. Expected counts
 * built from them give the two chi-squared statistics, and Pearson's value is reused for Cramer's
 * V in tables larger than 2 x 2. A second stage counts concordant and discordant pairs for each
 * cell; gamma, tau-b and both standard errors are computed from those. No state outlives the call.
 */
#include "korex/stats/association.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "korex/data/probability.h"
#include "korex/data/storage_type.h"

namespace korex {

void compute_association(const int64_t* counts, int R, int C, Association* out) {
  std::vector<double> row(R, 0.0), col(C, 0.0);
  double N = 0;
  for (int i = 0; i < R; ++i)
    for (int j = 0; j < C; ++j) {
      double n = double(counts[size_t(i) * C + j]);
      row[i] += n;
      col[j] += n;
      N += n;
    }
  auto n_at = [&](int i, int j) { return double(counts[size_t(i) * C + j]); };

  out->df = (R - 1) * (C - 1);
  double x2 = 0, g2 = 0;
  bool empty_cell = false;
  for (int i = 0; i < R; ++i)
    for (int j = 0; j < C; ++j) {
      // Positive row and column totals keep e above zero; an empty row would make the next
      // division 0 / 0.
      double e = row[i] * col[j] / N;
      double n = n_at(i, j);
      x2 += (n - e) * (n - e) / e;
      // A zero count would give 0 * log(0), which is NaN, so it is only flagged here.
      if (n == 0) empty_cell = true;
      else g2 += n * std::log(n / e);
    }
  out->chi2 = x2;
  double p = chiprob(out->df, x2);
  out->chi2_p = is_missing(p) ? 0.0 : p;
  if (empty_cell) {
    out->lr = kMissing;
    out->lr_p = kMissing;
  } else {
    out->lr = 2 * g2;
    p = chiprob(out->df, out->lr);
    out->lr_p = is_missing(p) ? 0.0 : p;
  }

  if (R == 2 && C == 2) {
    // Signed, unlike the general form: counts 2, 1 / 1, 2 give (4 - 1) / 9 = 1/3, and swapping the
    // rows gives -1/3.
    out->cramer_v = (n_at(0, 0) * n_at(1, 1) - n_at(0, 1) * n_at(1, 0)) / std::sqrt(row[0] * row[1] * col[0] * col[1]);
  } else {
    out->cramer_v = std::sqrt(x2 / N / (std::min(R, C) - 1));
  }

  // Counts of the cells strictly above-left (ul), above-right (ur), below-left
  // (bl) and below-right (br) of each cell, from a table of corner sums.
  std::vector<double> S(size_t(R + 1) * (C + 1), 0.0);  // S(i,j): rows < i, columns < j
  auto s_at = [&](int i, int j) -> double& { return S[size_t(i) * (C + 1) + j]; };
  // Row 0 and column 0 of S stay zero, and the ascending order ensures the three neighbours are
  // already filled.
  for (int i = 0; i < R; ++i)
    for (int j = 0; j < C; ++j) s_at(i + 1, j + 1) = s_at(i, j + 1) + s_at(i + 1, j) - s_at(i, j) + n_at(i, j);
  auto rect = [&](int i0, int i1, int j0, int j1) {  // rows i0..i1-1, columns j0..j1-1
    if (i0 >= i1 || j0 >= j1) return 0.0;
    return s_at(i1, j1) - s_at(i0, j1) - s_at(i1, j0) + s_at(i0, j0);
  };
  std::vector<double> A(size_t(R) * C), D(size_t(R) * C);
  double P = 0, Q = 0;
  for (int i = 0; i < R; ++i)
    for (int j = 0; j < C; ++j) {
      double a = rect(i + 1, R, j + 1, C) + rect(0, i, 0, j);
      double d = rect(i + 1, R, 0, j) + rect(0, i, j + 1, C);
      A[size_t(i) * C + j] = a;
      D[size_t(i) * C + j] = d;
      // Each pair is met from both of its cells, so P and Q are doubled: 2, 1 / 1, 2 gives P = 8,
      // Q = 2 and gamma 0.6.
      P += n_at(i, j) * a;
      Q += n_at(i, j) * d;
    }

  out->gamma = (P - Q) / (P + Q);
  double s = 0;
  for (int i = 0; i < R; ++i)
    for (int j = 0; j < C; ++j) {
      double t = Q * A[size_t(i) * C + j] - P * D[size_t(i) * C + j];
      s += n_at(i, j) * t * t;
    }
  out->gamma_ase = 4 * std::sqrt(s) / ((P + Q) * (P + Q));

  double sr = 0, sc = 0;
  for (double r : row) sr += r * r;
  for (double c : col) sc += c * c;
  // Ordered pairs differing in row or in column, doubled like P and Q, so the factor cancels in
  // tau: 6 / 18 for that table.
  double wr = N * N - sr, wc = N * N - sc;
  double w = std::sqrt(wr * wc);
  double tau = (P - Q) / w;
  out->taub = tau;
  s = 0;
  for (int i = 0; i < R; ++i)
    for (int j = 0; j < C; ++j) {
      double d = 2 * w * (A[size_t(i) * C + j] - D[size_t(i) * C + j]) + tau * (col[j] * wr + row[i] * wc);
      s += n_at(i, j) * d * d;
    }
  // A variance: only rounding can take it below zero.
  double v = s - N * N * N * tau * tau * (wr + wc) * (wr + wc);
  out->taub_ase = std::sqrt(std::max(0.0, v)) / (w * w);
}

}  // namespace korex
