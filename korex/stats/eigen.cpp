/*
 * Diagonalizes a symmetric matrix by rotating pairs of rows and columns until the off-diagonal
 * elements are negligible. The same rotations are applied to an identity matrix, whose columns
 * thereby become the eigenvectors. A final pass sorts the pairs and fixes the signs; it runs even
 * without convergence, so the outputs are filled whatever is returned.
 */
#include "korex/stats/eigen.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace korex {

bool symmetric_eigen(std::vector<double> a, int n, std::vector<double>* values, std::vector<double>* vectors) {
  std::vector<double> v(size_t(n) * n, 0.0);
  for (int i = 0; i < n; ++i) v[size_t(i) * n + i] = 1;
  auto A = [&](int i, int j) -> double& { return a[size_t(i) * n + j]; };
  bool converged = false;
  for (int sweep = 0; sweep < 100 && !converged; ++sweep) {
    double off = 0, scale = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) (i == j ? scale : off) += A(i, j) * A(i, j);
    // Both are sums of squares, so 1e-32 means about 1e-16 in size. A zero matrix passes through
    // off == 0.
    if (off == 0 || off <= 1e-32 * scale) {
      converged = true;
      break;
    }
    for (int p = 0; p < n - 1; ++p)
      for (int q = p + 1; q < n; ++q) {
        const double apq = A(p, q);
        if (apq == 0) continue;
        // The rotation that zeroes a[p][q], with the smaller angle.
        const double theta = (A(q, q) - A(p, p)) / (2 * apq);
        // Theta 0 must count as positive, or t would be 0 and nothing would rotate. For rows (2,1)
        // and (1,2), t = 1 and the diagonal becomes 1 and 3.
        const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double akp = A(k, p), akq = A(k, q);
          A(k, p) = c * akp - s * akq;
          A(k, q) = s * akp + c * akq;
        }
        // The rows must be rotated after the columns, on their updated values, to keep the matrix
        // symmetric.
        for (int k = 0; k < n; ++k) {
          const double apk = A(p, k), aqk = A(q, k);
          A(p, k) = c * apk - s * aqk;
          A(q, k) = s * apk + c * aqk;
        }
        for (int k = 0; k < n; ++k) {
          double& vkp = v[size_t(k) * n + p];
          double& vkq = v[size_t(k) * n + q];
          const double x = vkp, y = vkq;
          vkp = c * x - s * y;
          vkq = s * x + c * y;
        }
      }
  }
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  // Equal eigenvalues keep their column order.
  std::stable_sort(order.begin(), order.end(), [&](int i, int j) { return A(i, i) > A(j, j); });
  values->assign(size_t(n), 0.0);
  vectors->assign(size_t(n) * n, 0.0);
  for (int k = 0; k < n; ++k) {
    const int c = order[size_t(k)];
    (*values)[size_t(k)] = A(c, c);
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += v[size_t(i) * n + c];
    // An eigenvector's sign is arbitrary: (-0.6, -0.8) is turned into (0.6, 0.8).
    const double sign = sum < 0 ? -1 : 1;
    for (int i = 0; i < n; ++i) (*vectors)[size_t(i) * n + k] = sign * v[size_t(i) * n + c];
  }
  return converged;
}

}  // namespace korex
