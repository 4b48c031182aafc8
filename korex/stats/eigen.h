// Eigenvalues and eigenvectors of a small symmetric matrix (cyclic Jacobi
// rotations: slow for large matrices, accurate to the last digits for the
// 40 x 40 at most that correlation matrices here reach).
#pragma once
#include <vector>

namespace korex {

// `a` is n x n by rows and symmetric. On return `values` holds the
// eigenvalues in descending order and `vectors` (n x n by rows) the matching
// unit eigenvectors as its columns, each signed so that its elements sum to
// a non-negative number. Returns false if the rotations did not converge.
bool symmetric_eigen(std::vector<double> a, int n, std::vector<double>* values, std::vector<double>* vectors);

}  // namespace korex
