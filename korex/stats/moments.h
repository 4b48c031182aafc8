// The moment matrix shared by regress, correlate and convert: the count (or
// sum of weights), the weighted sums and the sums of products of a list of
// variables. It is accumulated about the means (centred), so the sums of
// products stay accurate when the means are large against the spread; the
// raw (uncentred) elements are formed from it on request.
#pragma once
#include <cstdint>
#include <vector>

namespace korex {

struct Interp;

// Index 0 is the constant one; indices 1..K the variables of the list.
inline constexpr int kMomentSize = 40;
// A list may hold at most this many variables (a constant column still fits).
inline constexpr int kMaxMomentVariables = 39;

// The precision of the centred sums and of the sweep (quadruple: the
// matrices are small, and the sweep squares the condition of the data).
using Moment = __float128;

struct MomentMatrix {
  int K = 0;
  double n = 0;                             // element (0,0)
  Moment mean[kMomentSize] = {};            // mean[i] = element (0,i) / n
  Moment c[kMomentSize][kMomentSize] = {};  // centred sums of products, indices 1..K
  float min[kMomentSize] = {};              // ordinary data only
  float max[kMomentSize] = {};
  bool from_xp = false;

  // Element (i, j) of the raw moment matrix (0 is the constant).
  Moment raw(int i, int j) const;

};

// How to accumulate.
struct MomentRequest {
  std::vector<int> vars;   // variable numbers, in list order
  bool weighted = false;   // in.exp_expr holds the weight
  bool scale = true;       // normalise the weights to the number of observations
  bool print_sum_of_weights = true;
};

// Accumulates over the processing range of ordinary data (observations where
// the if condition holds, no listed variable is missing and, with a weight,
// the weight is neither missing nor <= 0), or reads the matrix of crossproduct
// data. Prints "(sum of wgt is ...)" for a scaled weight and "(obs=...)".
// Returns 0, 1 after a break, 210 for a weight on crossproduct data, or 1000
// when the list holds more than `max_vars` variables.
[[nodiscard]] int accumulate_moments(Interp& in, const MomentRequest& req, int max_vars, MomentMatrix& m);

// The means table (printed when n > 1); `use_formats` applies the variables'
// display formats with their width replaced by 9.
void print_means_table(Interp& in, const MomentRequest& req, const MomentMatrix& m, bool use_formats);

// The format rule of the statistics tables: "%9" followed by the variable's
// format from its point on when it ends in f or g, else "%9.0g".
void nine_wide_format(const char* variable_format, bool use_format, char out[8]);

}  // namespace korex
