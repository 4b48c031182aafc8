#include "korex/stats/moments.h"

#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "korex/data/number_format.h"
#include "korex/data/segments.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "korex/stats/record_rows.h"

namespace korex {

Moment MomentMatrix::raw(int i, int j) const {
  if (i == 0 && j == 0) return n;
  if (i == 0) return n * mean[j];
  if (j == 0) return n * mean[i];
  return c[i][j] + n * mean[i] * mean[j];
}

void nine_wide_format(const char* variable_format, bool use_format, char out[8]) {
  std::strcpy(out, "%9.0g");
  if (!use_format || variable_format == nullptr) return;
  size_t len = std::strlen(variable_format);
  if (len == 0) return;
  char last = variable_format[len - 1];
  const char* point = std::strchr(variable_format, '.');
  if ((last != 'f' && last != 'g') || point == nullptr) return;
  std::snprintf(out, 8, "%%9%s", point);
}

namespace {

// The range of the values of a row, as floats (branch-free, so that it runs
// in vector registers).
void float_range(const double* x, int K, float* lo, float* hi) {
  for (int i = 0; i < K; ++i) {
    const float xf = float(x[i]);
    lo[i] = xf < lo[i] ? xf : lo[i];
    hi[i] = xf > hi[i] ? xf : hi[i];
  }
}

// Reads the weight of observation `obs`; false when it is unusable.
bool usable_weight(Interp& in, int obs, double* w) {
  *w = eval_number(in, in.exp_expr, obs);
  return !is_missing(*w) && *w > 0;
}

bool row_usable(Interp& in, const RecordRows& reader, int obs, double* x) {
  if (!eval_condition(in, obs)) return false;
  return reader.read(in.data, obs, x);
}

// The precision of the pass follows the work (element updates): small
// problems get quadruple precision, middling ones the extended type, large
// ones double, which is many times faster than either.
enum class PassPrecision { kQuadruple, kExtended, kDouble };
PassPrecision pass_precision(int first, int last, int K) {
  constexpr long kQuadrupleLimit = 50000;
  constexpr long kExtendedLimit = 1000000;
  const long work = long(last - first + 1) * K * (K + 1) / 2;
  return work <= kQuadrupleLimit ? PassPrecision::kQuadruple
                                 : (work <= kExtendedLimit ? PassPrecision::kExtended : PassPrecision::kDouble);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KOREX_WIDE_PRODUCTS 1
// The four partial sums of block_products as the four lanes of a 256-bit
// register, on machines that have them (no fused multiply-add: the same bits).
template <int kBlock>
__attribute__((target("avx2"))) void block_products_wide(const double* a, const double (*dev)[kBlock], int from, int K,
                                                         int rows, double* s2) {
  for (int j = from; j < K; ++j) {
    const double* b = dev[j];
    __m256d p = _mm256_setzero_pd();
    int r = 0;
    for (; r + 4 <= rows; r += 4) p = _mm256_add_pd(p, _mm256_mul_pd(_mm256_loadu_pd(a + r), _mm256_loadu_pd(b + r)));
    double q[4];
    _mm256_storeu_pd(q, p);
    for (; r < rows; ++r) q[0] += a[r] * b[r];
    s2[j] = (q[0] + q[1]) + (q[2] + q[3]);
  }
}
#endif

// The sums of products a . dev[j] of one block, j = from..K-1, each in four
// partial sums (every fourth product) that keep the additions independent:
// s2[j] = (p0 + p1) + (p2 + p3).
template <typename T, int kBlock>
void block_products(const T* __restrict a, const T (*dev)[kBlock], int from, int K, int rows, T* s2) {
#if defined(KOREX_WIDE_PRODUCTS)
  if constexpr (std::is_same_v<T, double>) {
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) return block_products_wide<kBlock>(a, dev, from, K, rows, s2);
  }
#endif
  for (int j = from; j < K; ++j) {
    const T* __restrict b = dev[j];
    T p0 = 0, p1 = 0, p2 = 0, p3 = 0;
    int r = 0;
    for (; r + 4 <= rows; r += 4) {
      p0 += a[r] * b[r];
      p1 += a[r + 1] * b[r + 1];
      p2 += a[r + 2] * b[r + 2];
      p3 += a[r + 3] * b[r + 3];
    }
    for (; r < rows; ++r) p0 += a[r] * b[r];
    s2[j] = (p0 + p1) + (p2 + p3);
  }
}

// The pass over the data. Observations are taken in blocks: within a block
// the deviations from the block's first observation are summed directly
// (short dot products, no division per observation); each block is then
// merged into the running means and centred sums by the pairwise update
//   C += M2(block) + delta delta' * W * w_b / (W + w_b),
// delta being the difference of the block's mean from the running mean.
template <typename T>
struct CentredAccumulator {
  static constexpr int kBlock = 32;
  int K = 0;
  T W = 0;
  T mean[kMomentSize] = {};
  T c[kMomentSize][kMomentSize] = {};
  // The current block, by variable, and its weights.
  T dev[kMomentSize][kBlock];
  T weight[kBlock];
  double shift[kMomentSize] = {};
  int rows = 0;

  void add(const double* x, double v) {
    if (rows == 0)
      for (int i = 0; i < K; ++i) shift[i] = x[i];
    for (int i = 0; i < K; ++i) dev[i][rows] = T(x[i]) - T(shift[i]);
    weight[rows] = v;
    if (++rows == kBlock) merge();
  }

  void merge() {
    if (rows == 0) return;
    T b0 = 0;
    bool unit = true;  // every weight 1: the weighted deviations are the deviations
    for (int r = 0; r < rows; ++r) {
      b0 += weight[r];
      unit = unit && weight[r] == 1;
    }
    T s1[kMomentSize];
    T wdev[kMomentSize][kBlock];
    for (int i = 0; i < K; ++i) {
      T sum = 0;
      if (unit) {
        for (int r = 0; r < rows; ++r) sum += dev[i][r];
      } else {
        for (int r = 0; r < rows; ++r) {
          wdev[i][r] = weight[r] * dev[i][r];
          sum += wdev[i][r];
        }
      }
      s1[i] = sum;
    }
    const T total = W + b0;
    const T cross = W * b0 / total;
    // Dividing by a power of two is multiplying by its reciprocal, to the
    // last bit: the usual full block of weights 1 needs no division.
    int e = 0;
    const double b0d = double(b0);
    const bool power_of_two = T(b0d) == b0 && b0d > 0 && std::frexp(b0d, &e) == 0.5;
    const T inverse = power_of_two ? T(std::ldexp(1.0, 1 - e)) : T(0);
    auto over_b0 = [&](T x) { return power_of_two ? x * inverse : x / b0; };
    T delta[kMomentSize];
    for (int i = 0; i < K; ++i) delta[i] = (T(shift[i]) + over_b0(s1[i])) - mean[i];
    for (int i = 0; i < K; ++i) {
      T s2[kMomentSize];
      block_products(unit ? dev[i] : wdev[i], dev, i, K, rows, s2);
      for (int j = i; j < K; ++j) c[i][j] += (s2[j] - over_b0(s1[i] * s1[j])) + delta[i] * delta[j] * cross;
    }
    for (int i = 0; i < K; ++i) mean[i] += delta[i] * b0 / total;
    W = total;
    rows = 0;
  }
};

template <typename T>
int centred_pass(Interp& in, const MomentRequest& req, double scale, MomentMatrix& m) {
  const int K = m.K;
  const int first = in.parse.first, last = in.parse.last;
  auto acc = std::make_unique<CentredAccumulator<T>>();
  acc->K = K;
  float lo[kMomentSize], hi[kMomentSize];
  std::fill(lo, lo + K, float(kMissing));
  std::fill(hi, hi + K, -float(kMissing));
  begin_evaluation(in.if_expr);
  if (req.weighted) begin_evaluation(in.exp_expr);
  long used = 0;
  // The records of a chunk are read ahead of their use; the condition and
  // the weight are still evaluated observation by observation, in order.
  constexpr int kChunk = 64;
  const RecordRows reader(in.data, req.vars);
  std::vector<double> rows(size_t(kChunk) * size_t(K));
  uint8_t complete[kChunk];
  const bool conditioned = !in.if_expr.empty();
  for (int start = first; start <= last; start += kChunk) {
    if (in.interrupted()) return 1;
    const int count = std::min(kChunk, last - start + 1);
    reader.read_rows(in.data, start, count, rows.data(), size_t(K), complete);
    for (int r = 0; r < count; ++r) {
      const int obs = start + r;
      const double* x = rows.data() + size_t(r) * size_t(K);
      if ((conditioned && !eval_condition(in, obs)) || !complete[r]) continue;
      double v = 1;
      if (req.weighted) {
        double w;
        if (!usable_weight(in, obs, &w)) continue;
        v = w * scale;
      }
      float_range(x, K, lo, hi);
      acc->add(x, v);
      ++used;
    }
  }
  acc->merge();
  std::copy(lo, lo + K, m.min + 1);
  std::copy(hi, hi + K, m.max + 1);
  m.n = double(acc->W);
  if (req.weighted && req.scale) m.n = double(used);  // one per observation
  for (int i = 0; i < K; ++i) {
    m.mean[i + 1] = acc->mean[i];
    for (int j = i; j < K; ++j) m.c[i + 1][j + 1] = m.c[j + 1][i + 1] = acc->c[i][j];
  }
  return 0;
}

// Large-data mode without a condition or weights: segments accumulated as
// above on all cores, merged in segment order by the same pairwise update.

struct SegmentMoments {
  CentredAccumulator<double> acc;
  float min[kMomentSize], max[kMomentSize];
};

void accumulate_segment(const DataSet& data, const std::vector<int>& vars, int from, int to, SegmentMoments& s) {
  constexpr int kChunk = 256;
  const int K = int(vars.size());
  s.acc.K = K;
  std::fill(s.min, s.min + K, float(kMissing));
  std::fill(s.max, s.max + K, -float(kMissing));
  std::vector<double> rows(size_t(K) * kChunk);
  uint8_t complete[kChunk];
  const RecordRows reader(data, vars);
  for (int first = from; first <= to; first += kChunk) {
    const int n = std::min(kChunk, to - first + 1);
    reader.read_rows(data, first, n, rows.data(), size_t(K), complete);
    for (int r = 0; r < n; ++r) {
      const double* x = rows.data() + size_t(r) * size_t(K);
      if (!complete[r]) continue;
      float_range(x, K, s.min, s.max);
      s.acc.add(x, 1);
    }
  }
  s.acc.merge();
}

int segmented_pass(Interp& in, const MomentRequest& req, MomentMatrix& m) {
  const int K = m.K, first = in.parse.first, last = in.parse.last;
  std::vector<std::unique_ptr<SegmentMoments>> parts(static_cast<size_t>(segment_count(first, last)));
  for (auto& p : parts) p = std::make_unique<SegmentMoments>();
  for_each_segment(first, last,
                   [&](int s, int from, int to) { accumulate_segment(in.data, req.vars, from, to, *parts[size_t(s)]); });
  if (in.interrupted()) return 1;
  for (int i = 0; i < K; ++i) {
    m.min[i + 1] = float(kMissing);
    m.max[i + 1] = -float(kMissing);
  }
  double W = 0, mean[kMomentSize] = {}, c[kMomentSize][kMomentSize] = {};
  for (const auto& p : parts) {
    const CentredAccumulator<double>& b = p->acc;
    for (int i = 0; i < K; ++i) {
      m.min[i + 1] = std::min(m.min[i + 1], p->min[i]);
      m.max[i + 1] = std::max(m.max[i + 1], p->max[i]);
    }
    if (b.W <= 0) continue;
    const double total = W + b.W, cross = W * b.W / total;
    double delta[kMomentSize];
    for (int i = 0; i < K; ++i) delta[i] = b.mean[i] - mean[i];
    for (int i = 0; i < K; ++i)
      for (int j = i; j < K; ++j) c[i][j] += b.c[i][j] + delta[i] * delta[j] * cross;
    for (int i = 0; i < K; ++i) mean[i] += delta[i] * b.W / total;
    W = total;
  }
  m.n = W;
  for (int i = 0; i < K; ++i) {
    m.mean[i + 1] = mean[i];
    for (int j = i; j < K; ++j) m.c[i + 1][j + 1] = m.c[j + 1][i + 1] = c[i][j];
  }
  return 0;
}

int accumulate_data(Interp& in, const MomentRequest& req, MomentMatrix& m) {
  const int K = m.K;
  const int first = in.parse.first, last = in.parse.last;
  double x[kMomentSize];
  double scale = 1;
  if (req.weighted && req.scale) {
    double W = 0;
    long count = 0;
    begin_evaluation(in.if_expr);
    begin_evaluation(in.exp_expr);
    const RecordRows reader(in.data, req.vars);
    for (int obs = first; obs <= last; ++obs) {
      if (in.interrupted()) return 1;
      double w;
      if (!row_usable(in, reader, obs, x) || !usable_weight(in, obs, &w)) continue;
      W += w;
      ++count;
    }
    if (req.print_sum_of_weights) in.console.printf_at(kLevelHeading, "(sum of wgt is %12.4e)\n", W);
    if (W == 0) return 0;
    scale = double(count) / W;
  }
  if (in.data.large_mode() && !req.weighted && !in.parse.if_given && long(last) - first >= kSegmentObservations)
    return segmented_pass(in, req, m);
  switch (pass_precision(first, last, K)) {
    case PassPrecision::kQuadruple: return centred_pass<Moment>(in, req, scale, m);
    case PassPrecision::kExtended: return centred_pass<long double>(in, req, scale, m);
    case PassPrecision::kDouble: break;
  }
  return centred_pass<double>(in, req, scale, m);
}

int read_crossproduct(Interp& in, const MomentRequest& req, MomentMatrix& m) {
  const DataSet& data = in.data;
  const int K = m.K;
  auto cell = [&](int v, int obs) { return obs >= 1 && obs <= data.N && v >= 1 && v <= data.K ? data.get_number(v, obs) : 0.0; };
  m.n = cell(1, 1);
  if (m.n == 0) return 0;
  for (int i = 1; i <= K; ++i) m.mean[i] = cell(1, req.vars[i - 1]) / m.n;
  for (int i = 1; i <= K; ++i)
    for (int j = i; j <= K; ++j) {
      Moment r = cell(req.vars[i - 1], req.vars[j - 1]);
      m.c[i][j] = m.c[j][i] = r - m.n * m.mean[i] * m.mean[j];
    }
  return 0;
}

}  // namespace

int accumulate_moments(Interp& in, const MomentRequest& req, int max_vars, MomentMatrix& m) {
  m = MomentMatrix();
  if (int(req.vars.size()) > max_vars) return report_error(in, kErrSystemLimit);
  m.K = int(req.vars.size());
  m.from_xp = in.data.is_xp();
  int rc;
  if (m.from_xp) {
    if (req.weighted) return report_error(in, kErrNotOnXp);
    rc = read_crossproduct(in, req, m);
  } else {
    rc = accumulate_data(in, req, m);
  }
  if (rc != 0) return rc;
  in.console.printf_at(kLevelHeading, "(obs=%ld)\n", long(m.n));
  return 0;
}

void print_means_table(Interp& in, const MomentRequest& req, const MomentMatrix& m, bool use_formats) {
  if (m.n <= 1) return;
  Console& con = in.console;
  const bool minmax = !m.from_xp;
  con.print_at(kLevelHeading, " Variable |");
  con.printf_at(kLevelHeading, "%13s%13s", "Mean", "Std. Dev.");
  if (minmax) con.printf_at(kLevelHeading, "%13s%13s", "Min", "Max");
  con.print_at(kLevelHeading, "\n");
  con.print_at(kLevelHeading, std::string(10, '-') + "+" + std::string(minmax ? 52 : 26, '-') + "\n");
  std::string text;
  for (int i = 1; i <= m.K; ++i) {
    const VariableInfo& v = in.data.var(req.vars[i - 1]);
    char fmt[8];
    nine_wide_format(v.format, use_formats, fmt);
    if (con.printf_at(kLevelHeading, " %8s |", v.name)) return;
    con.print_at(kLevelResult, " ");
    double sd = double(m.c[i][i] / (m.n - 1));
    sd = sd > 0 ? std::sqrt(sd) : 0;
    format_number(fmt, double(m.mean[i]), text);
    con.print_at(kLevelResult, "   " + text + "    ");
    format_number(fmt, sd, text);
    con.print_at(kLevelResult, text + "    ");
    if (minmax) {
      format_number(fmt, m.min[i], text);
      con.print_at(kLevelResult, text + "    ");
      format_number(fmt, m.max[i], text);
      con.print_at(kLevelResult, text);
    }
    con.print_at(kLevelResult, "\n");
  }
  con.print_at(kLevelResult, "\n");
}

}  // namespace korex
