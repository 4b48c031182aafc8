// The results of factor as the block "factor" keeps them, for rotate, score
// and the replay.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace korex {

struct Interp;

enum FactorMethod : int16_t { kPrincipalFactors = 0, kIteratedFactors = 1, kPrincipalComponents = 2 };
enum FactorRotation : int16_t { kUnrotated = 0, kVarimax = 1, kPromax = 2 };

struct FactorResults {
  int16_t method = kPrincipalFactors;
  int16_t rotation = kUnrotated;
  int16_t power = 3;
  int16_t iterations = 0;
  int32_t N = 0;
  int p = 0, m = 0;                 // variables, factors kept
  std::vector<std::string> names;
  std::vector<double> mean, sd;
  std::vector<double> R;            // p x p
  std::vector<double> eigenvalues;  // p
  std::vector<double> loadings;     // p x m, unrotated
  std::vector<double> rotated;      // p x m, the pattern after rotation
  std::vector<double> phi;          // m x m, factor correlations
  double L(int i, int j) const { return loadings[size_t(i) * m + j]; }
};

// Reads the block "factor"; false when there is no valid one.
bool load_factor_results(const Interp& in, FactorResults* f);

}  // namespace korex
