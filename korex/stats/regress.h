// Estimation results of regress, kept as named blocks of kind 5 between
// commands: the summary record "reg", the coefficients `_coef` and the
// matrices "x'x", "x'y", "1'x", "s2" (and the two-stage products). predict,
// correlate and the `_b[]` lookup of expressions read them back through here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korex {

struct Interp;

// The summary record, block "reg".
struct RegressSummary {
  double sum_y = 0;       // sum of v*y
  double sum_y2 = 0;      // sum of v*y^2
  double rss = 0;
  double tss = 0;
  double mss = 0;
  double s2 = 0;
  double r2 = 0;
  double adj_r2 = 0;
  double F = 0;
  int32_t N = 0;
  int32_t df_r = 0;
  int32_t df_t = 0;
  int16_t c = 0;          // 1 with a constant
  int16_t hascons = 0;
  int16_t k = 0;          // coefficients not dropped
  int16_t df_m = 0;
  int8_t weighted = 0;
  char depvar[9] = {};
  int16_t step = -1;
};

inline constexpr int kSummaryBytes = 9 * 8 + 3 * 4 + 4 * 2 + 1 + 9 + 2;

void pack_summary(const RegressSummary& s, uint8_t out[kSummaryBytes]);
void unpack_summary(const uint8_t in[kSummaryBytes], RegressSummary* s);

// A matrix block: forms 1 (full), 2 (symmetric, lower triangle by rows) and
// 3 (sparse entries), held expanded by rows.
struct BlockMatrix {
  int rows = 0, cols = 0;
  std::vector<double> v;
  double at(int i, int j) const { return v[size_t(i) * cols + j]; }
  double& at(int i, int j) { return v[size_t(i) * cols + j]; }
  void resize(int r, int c) { rows = r; cols = c; v.assign(size_t(r) * c, 0.0); }
};

inline constexpr int kFormFull = 1;
inline constexpr int kFormSymmetric = 2;
inline constexpr int kFormSparse = 3;

// Writes a matrix block (sparse when `allow_sparse` and it is smaller).
// Returns false after the store printed its failure.
bool store_matrix(Interp& in, std::string_view name, const BlockMatrix& m, int form, bool allow_sparse = false);
// Reads any form back; false when the block does not exist or is malformed.
bool load_matrix(const Interp& in, std::string_view name, BlockMatrix* m);

bool store_summary(Interp& in, const RegressSummary& s);
bool load_summary(const Interp& in, RegressSummary* s);

// `_coef`: names and coefficients, in the order of the regressors with the
// constant last.
struct Coefficients {
  std::vector<std::string> names;
  std::vector<double> b;
};
bool store_coefficients(Interp& in, const Coefficients& c);
bool load_coefficients(const Interp& in, Coefficients* c);

// Least squares of variable 1 of `m` on its variables 2..K (named `names`,
// the dependent first), stored and shown as regress does; `step` goes into
// the record (-1 for regress itself). Used by stepwise on a matrix it
// accumulated once for all candidate models.
struct MomentMatrix;
[[nodiscard]] int regress_from_moments(Interp& in, const MomentMatrix& m, const std::vector<std::string>& names,
                                       bool weighted, bool constant, int step, bool output);

// Deletes every estimation block (kind 5).
void delete_estimates(Interp& in);

// The estimation kind kept between commands: 0 none, 1 regress, 2 analysis
// of variance, 3-5 the maximum-likelihood and survival estimators.
int& estimation_kind(Interp& in);

}  // namespace korex
