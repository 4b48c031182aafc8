// summarize: the plain table (observations, mean, standard deviation, range)
// and the detailed table (percentiles, extremes, moments).
//
// The sums of squares are accumulated about the mean, so the variance keeps
// its digits when the mean is large against the spread.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "korex/commands.h"
#include "korex/data/expression.h"
#include "korex/data/number_format.h"
#include "korex/data/segments.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "korex/stats/moments.h"
#include "korex/stats/record_rows.h"
#include "platform/interrupt.h"
#include "platform/workers.h"

namespace korex {

namespace {

// The weights of one variable: W and the factor are taken over the
// observations that variable uses (usable weight and a value), so that its
// normalised weights add up to its own number of observations.
struct Weighting {
  bool on = false;
  bool scale = true;
  double W = 0;      // raw sum of the usable weights
  double factor = 1; // m / W: normalises the weights to their number
};

// The weight of an observation, or a negative value when it is unusable.
double observation_weight(Interp& in, const Weighting& wt, int obs) {
  if (!wt.on) return 1;
  double w = eval_number(in, in.exp_expr, obs);
  if (is_missing(w) || !(w > 0)) return -1;
  return w;
}

// W and the factor over the observations variable v uses.
Weighting weights_of(Interp& in, const Weighting& base, int v) {
  Weighting wt = base;
  if (!wt.on) return wt;
  wt.W = 0;
  long m = 0;
  if (!in.data.is_string(v)) {
    begin_evaluation(in.if_expr);
    begin_evaluation(in.exp_expr);
    for (int obs = in.parse.first; obs <= in.parse.last; ++obs) {
      if (!eval_condition(in, obs)) continue;
      double w = observation_weight(in, wt, obs);
      if (w < 0 || is_missing(in.data.get_number(v, obs))) continue;
      wt.W += w;
      ++m;
    }
  }
  wt.factor = wt.W > 0 ? double(m) / wt.W : 1;
  return wt;
}

// The four statistics of a plain-table line, each followed by 2 blanks.
std::string four_columns(const char* F, double a, double b, double c, double d) {
  std::string line = " ";
  for (double x : {a, b, c, d}) {
    line += formatted_number(F, x);
    line += "  ";
  }
  return line;
}

std::string variable_label(const Interp& in, int v) {
  BlockId b = in.store.find(in.data.var(v).name, kBlockVariableLabel);
  if (b == kNoBlock) return {};
  int n = in.store.data_bytes(b);
  const char* text = reinterpret_cast<const char*>(in.store.data(b));
  return std::string(text, strnlen(text, size_t(std::min(n, 32))));
}

// One variable's plain statistics.
// The sums are formed in short blocks about each block's first value (plain
// double sums, no division per observation) and the blocks are merged in
// extended precision with the pairwise update, which keeps the variance
// accurate when the mean is large against the spread.
struct Plain {
  long n = 0;
  long double S0 = 0, mean = 0, M2 = 0;
  double min = kMissing, max = -kMissing;

  void merge(double b0, double shift, double b1, double b2) {
    if (b0 <= 0) return;
    long double mb = shift + (long double)b1 / b0;
    long double m2b = b2 - (long double)b1 * b1 / b0;
    long double total = S0 + b0;
    long double delta = mb - mean;
    mean += delta * b0 / total;
    M2 += m2b + delta * delta * S0 * b0 / total;
    S0 = total;
  }
  // Adds the statistics of the observations that follow.
  void merge(const Plain& o) {
    n += o.n;
    min = std::min(min, o.min);
    max = std::max(max, o.max);
    if (o.S0 <= 0) return;
    long double total = S0 + o.S0;
    long double delta = o.mean - mean;
    mean += delta * o.S0 / total;
    M2 += o.M2 + delta * delta * S0 * o.S0 / total;
    S0 = total;
  }
};

// The running state of one variable's plain sums: blocks of kBlock values
// about the block's first value, merged into the totals as they fill.
struct PlainColumn {
  static constexpr int kBlock = 64;
  Plain p;
  double shift = 0, b0 = 0, b1 = 0, b2 = 0;
  int in_block = 0;

  void add(double x, double vw) {
    ++p.n;
    if (in_block == 0) shift = x;
    const double d = x - shift;
    b0 += vw;
    b1 += vw * d;
    b2 += vw * d * d;
    if (++in_block == kBlock) {
      p.merge(b0, shift, b1, b2);
      b0 = b1 = b2 = 0;
      in_block = 0;
    }
    if (x < p.min) p.min = x;
    if (x > p.max) p.max = x;
  }
  Plain finish() {
    p.merge(b0, shift, b1, b2);
    b0 = b1 = b2 = 0;
    in_block = 0;
    return p;
  }
};

Plain accumulate_plain(Interp& in, const Weighting& wt, int v) {
  PlainColumn c;
  if (in.data.is_string(v)) return c.p;
  begin_evaluation(in.if_expr);
  if (wt.on) begin_evaluation(in.exp_expr);
  for (int obs = in.parse.first; obs <= in.parse.last; ++obs) {
    if (!eval_condition(in, obs)) continue;
    double w = observation_weight(in, wt, obs);
    double x = in.data.get_number(v, obs);
    if (w < 0 || is_missing(x)) continue;
    c.add(x, w * wt.factor);
  }
  return c.finish();
}

// The running sums of variables side by side, a lane each.
#if defined(__SSE2__)
constexpr int kLanes = 2;
struct LaneSums {
  __m128d shift, s1, s2, lo, hi, used;
};
inline double lane_of(__m128d v, size_t l) {
  double x[2];
  _mm_storeu_pd(x, v);
  return x[l];
}
inline void set_lane(__m128d& v, size_t l, double x) {
  double t[2];
  _mm_storeu_pd(t, v);
  t[l] = x;
  v = _mm_loadu_pd(t);
}
// m ? a : b, lane by lane.
inline __m128d select(__m128d m, __m128d a, __m128d b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); }
// One record's values x of two variables added as PlainColumn::add adds them.
inline void add_lanes(LaneSums& a, const double* x) {
  const __m128d v = _mm_loadu_pd(x);
  const __m128d use = _mm_cmpneq_pd(v, _mm_set1_pd(kMissing));
  const __m128d s = select(_mm_and_pd(use, _mm_cmpeq_pd(a.used, _mm_setzero_pd())), v, a.shift);
  a.shift = s;
  const __m128d d = _mm_sub_pd(v, s);
  // An unused lane adds +0, which leaves a sum as it is: these sums start at
  // +0 and so never hold -0.
  a.s1 = _mm_add_pd(a.s1, _mm_and_pd(use, d));
  a.s2 = _mm_add_pd(a.s2, _mm_and_pd(use, _mm_mul_pd(d, d)));
  a.lo = _mm_min_pd(v, a.lo);  // v < lo ? v : lo; the missing value is never below
  // v > hi ? v : hi, an unused lane offering the lowest value instead.
  a.hi = _mm_max_pd(select(use, v, _mm_set1_pd(-kMissing)), a.hi);
  a.used = _mm_add_pd(a.used, _mm_and_pd(use, _mm_set1_pd(1.0)));
}
// The values of two groups of variables in `run` rows, `stride` doubles
// apart, the sums held in registers meanwhile.
inline void add_run(LaneSums& a, LaneSums& b, const double* x, size_t stride, int run) {
  LaneSums p = a, q = b;
  for (int r = 0; r < run; ++r, x += stride) {
    add_lanes(p, x);
    add_lanes(q, x + kLanes);
  }
  a = p;
  b = q;
}
#if defined(__x86_64__) && defined(__GNUC__)
// The same run on machines with 256-bit registers: the four lanes of a and b
// at once, each computed with the same operations as above (no fused
// multiply-add, so every bit is the same).
#define KOREX_WIDE_LANES 1
__attribute__((target("avx2"))) void add_run_wide(LaneSums& a, LaneSums& b, const double* x, size_t stride, int run) {
#define KOREX_JOIN(low, high) _mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1)
  __m256d shift = KOREX_JOIN(a.shift, b.shift), s1 = KOREX_JOIN(a.s1, b.s1), s2 = KOREX_JOIN(a.s2, b.s2);
  __m256d lo = KOREX_JOIN(a.lo, b.lo), hi = KOREX_JOIN(a.hi, b.hi), used = KOREX_JOIN(a.used, b.used);
#undef KOREX_JOIN
  const __m256d missing = _mm256_set1_pd(kMissing), lowest = _mm256_set1_pd(-kMissing);
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  for (int r = 0; r < run; ++r, x += stride) {
    const __m256d v = _mm256_loadu_pd(x);
    const __m256d use = _mm256_cmp_pd(v, missing, _CMP_NEQ_UQ);
    shift = _mm256_blendv_pd(shift, v, _mm256_and_pd(use, _mm256_cmp_pd(used, zero, _CMP_EQ_OQ)));
    const __m256d d = _mm256_sub_pd(v, shift);
    s1 = _mm256_add_pd(s1, _mm256_and_pd(use, d));
    s2 = _mm256_add_pd(s2, _mm256_and_pd(use, _mm256_mul_pd(d, d)));
    lo = _mm256_min_pd(v, lo);
    hi = _mm256_max_pd(_mm256_blendv_pd(lowest, v, use), hi);
    used = _mm256_add_pd(used, _mm256_and_pd(use, one));
  }
#define KOREX_SPLIT(w, low, high) (low = _mm256_castpd256_pd128(w), high = _mm256_extractf128_pd(w, 1))
  KOREX_SPLIT(shift, a.shift, b.shift);
  KOREX_SPLIT(s1, a.s1, b.s1);
  KOREX_SPLIT(s2, a.s2, b.s2);
  KOREX_SPLIT(lo, a.lo, b.lo);
  KOREX_SPLIT(hi, a.hi, b.hi);
  KOREX_SPLIT(used, a.used, b.used);
#undef KOREX_SPLIT
}
#endif
inline LaneSums empty_lanes() {
  const __m128d z = _mm_setzero_pd();
  return {z, z, z, _mm_set1_pd(kMissing), _mm_set1_pd(-kMissing), z};
}
#else
constexpr int kLanes = 1;
struct LaneSums {
  double shift, s1, s2, lo, hi, used;
};
inline double lane_of(double v, size_t) { return v; }
inline void set_lane(double& v, size_t, double x) { v = x; }
inline void add_lanes(LaneSums& a, const double* x) {
  const double v = *x;
  if (is_missing(v)) return;
  if (a.used == 0) a.shift = v;
  const double d = v - a.shift;
  a.s1 += d;
  a.s2 += d * d;
  a.lo = v < a.lo ? v : a.lo;
  a.hi = v > a.hi ? v : a.hi;
  a.used += 1.0;
}
inline void add_run(LaneSums& a, LaneSums& b, const double* x, size_t stride, int run) {
  for (int r = 0; r < run; ++r, x += stride) {
    add_lanes(a, x);
    add_lanes(b, x + kLanes);
  }
}
inline LaneSums empty_lanes() { return {0, 0, 0, kMissing, -kMissing, 0}; }
#endif

// The plain sums of several variables over observations from..to, reading
// each record once. Every variable keeps its own blocks, with the same sums
// in the same order as PlainColumn::add with weight 1 (the count of a block
// is the sum of its ones); the variables lie side by side in vector lanes.
std::vector<Plain> accumulate_range(const DataSet& data, const std::vector<int>& vars, int from, int to) {
  constexpr int kBlock = PlainColumn::kBlock;
  constexpr int kChunk = 64;
  const size_t K = vars.size();
  const size_t G = (K + 2 * kLanes - 1) / (2 * kLanes) * 2;  // lane groups, in pairs; spare lanes stay missing
  const size_t L = G * kLanes;
  std::vector<LaneSums> sums(G, empty_lanes());
  std::vector<double> rows(L * kChunk, kMissing);
  std::vector<Plain> result(K);
  auto used = [&](size_t k) { return lane_of(sums[k / kLanes].used, k % kLanes); };
  const RecordRows reader(data, vars);
#if defined(KOREX_WIDE_LANES)
  static const bool wide = __builtin_cpu_supports("avx2");
#endif
  for (int first = from; first <= to; first += kChunk) {
    const int count = std::min(kChunk, to - first + 1);
    reader.read_rows(data, first, count, rows.data(), L);
    for (int j = 0; j < count;) {
      // No block fills before `run` more records have been added.
      double fullest = 0;
      for (size_t k = 0; k < K; ++k) fullest = std::max(fullest, used(k));
      const int run = std::min(count - j, kBlock - int(fullest));
      for (size_t g = 0; g < G; g += 2) {
        const double* x = &rows[size_t(j) * L + g * kLanes];
#if defined(KOREX_WIDE_LANES)
        if (wide) {
          add_run_wide(sums[g], sums[g + 1], x, L, run);
          continue;
        }
#endif
        add_run(sums[g], sums[g + 1], x, L, run);
      }
      j += run;
      if (fullest + run < kBlock) continue;
      for (size_t k = 0; k < K; ++k) {
        if (used(k) < kBlock) continue;
        LaneSums& a = sums[k / kLanes];
        const size_t l = k % kLanes;
        result[k].n += kBlock;
        result[k].merge(kBlock, lane_of(a.shift, l), lane_of(a.s1, l), lane_of(a.s2, l));
        set_lane(a.used, l, 0);
        set_lane(a.s1, l, 0);
        set_lane(a.s2, l, 0);
      }
    }
  }
  for (size_t k = 0; k < K; ++k) {
    const LaneSums& a = sums[k / kLanes];
    const size_t l = k % kLanes;
    result[k].n += long(lane_of(a.used, l));
    result[k].merge(lane_of(a.used, l), lane_of(a.shift, l), lane_of(a.s1, l), lane_of(a.s2, l));
    result[k].min = lane_of(a.lo, l);
    result[k].max = lane_of(a.hi, l);
  }
  return result;
}

// Large-data mode: segments summed on all cores, merged in segment order.
std::vector<Plain> accumulate_segments(const DataSet& data, const std::vector<int>& vars, int first, int last) {
  std::vector<std::vector<Plain>> parts(static_cast<size_t>(segment_count(first, last)));
  for_each_segment(first, last,
                   [&](int s, int from, int to) { parts[size_t(s)] = accumulate_range(data, vars, from, to); });
  std::vector<Plain> result = parts[0];
  for (size_t s = 1; s < parts.size(); ++s)
    for (size_t k = 0; k < vars.size(); ++k) result[k].merge(parts[s][k]);
  return result;
}

// Without a condition or weights every variable sees the same observations:
// one pass reads each record once instead of once per variable.
std::vector<Plain> accumulate_plain_together(Interp& in, const std::vector<int>& vars) {
  const int first = in.parse.first, last = in.parse.last;
  if (in.data.large_mode() && long(last) - first >= kSegmentObservations) return accumulate_segments(in.data, vars, first, last);
  // Otherwise groups of variables on all cores: a variable's sums are the
  // same in any group, each lane keeping its own blocks.
  const size_t K = vars.size(), lanes = 2 * kLanes;
  const size_t per_group = (K + size_t(platform::worker_count()) - 1) / size_t(platform::worker_count());
  const size_t group = std::max(lanes, (per_group + lanes - 1) / lanes * lanes);
  if (K <= group || long(last) - first < 4096) return accumulate_range(in.data, vars, first, last);
  std::vector<Plain> result(K);
  platform::run_tasks(int((K + group - 1) / group), [&](int g) {
    const size_t from = size_t(g) * group, to = std::min(K, from + group);
    const std::vector<int> some(vars.begin() + long(from), vars.begin() + long(to));
    const std::vector<Plain> sums = accumulate_range(in.data, some, first, last);
    std::copy(sums.begin(), sums.end(), result.begin() + long(from));
  });
  return result;
}

double correction(double D) { return D > 1 ? D / (D - 1) : 1; }

int plain_table(Interp& in, const Weighting& base, const std::vector<int>& vars, bool use_format) {
  Console& con = in.console;
  con.print_at(kLevelHeading, "\nVariable |   Obs");
  if (base.on) con.print_at(kLevelHeading, "       Weight");
  con.print_at(kLevelHeading, "        Mean   Std. Dev.       Min        Max\n");
  con.print_at(kLevelHeading, std::string(9, '-') + "+" + std::string(base.on ? 64 : 51, '-') + "\n");
  std::vector<Plain> together;
  if (!base.on && !in.parse.if_given) together = accumulate_plain_together(in, vars);
  for (size_t k = 0; k < vars.size(); ++k) {
    const int v = vars[k];
    if (in.interrupted()) return 1;
    const Weighting wt = weights_of(in, base, v);
    Plain p = together.empty() ? accumulate_plain(in, wt, v) : together[k];
    double* r = in.result_table;
    for (int i = 0; i < kResultEntries; ++i) r[i] = kMissing;
    r[1] = double(p.n);
    r[2] = wt.on ? wt.W : double(p.n);
    if (p.n == 0) r[2] = 0;
    con.printf_at(kLevelHeading, "%8s |", in.data.var(v).name);
    // Counts of six digits and more (large data) keep a blank after the rule.
    con.printf_at(kLevelResult, p.n > 999999 ? " %ld " : p.n > 99999 ? "%7ld " : "%6ld  ", p.n);
    if (wt.on) con.print_at(kLevelResult, formatted_number("%11.4g", wt.W) + "  ");
    if (p.n > 0) {
      char F[8];
      nine_wide_format(in.data.var(v).format, use_format, F);
      double D = !wt.on ? double(p.n) : (wt.scale ? double(p.n) : wt.W);
      double var = double(correction(D) * (p.M2 / p.S0));
      if (!(var > 0)) var = 0;
      double sd = p.n > 1 ? std::sqrt(var) : kMissing;
      const double mean = double(p.mean);
      r[3] = mean;
      r[4] = var;
      r[5] = p.min;
      r[6] = p.max;
      con.print_at(kLevelResult, four_columns(F, mean, sd, p.min, p.max));
    }
    if (con.print_at(kLevelResult, "\n")) return 1;
  }
  return 0;
}

struct Sample {
  double x;
  double w;  // raw weight
};

// The sort key of a value: its bits mapped so that their unsigned order is
// the numeric order.
uint64_t sample_key(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return (b >> 63) ? ~b : b | (uint64_t(1) << 63);
}

double key_value(uint64_t k) {
  uint64_t b = (k >> 63) ? k & ~(uint64_t(1) << 63) : ~k;
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// Orders the samples by value: a least-significant-digit radix sort on the
// bits of the doubles (mapped so that their unsigned order is the numeric
// order), skipping the digits all keys share.
void sort_samples(std::vector<Sample>& s, std::vector<Sample>& spare) {
  constexpr int kBits = 11;
  constexpr uint64_t kMask = (uint64_t(1) << kBits) - 1;
  auto key = sample_key;
  spare.resize(s.size());
  std::vector<size_t> count(size_t(kMask) + 1);
  for (int shift = 0; shift < 64; shift += kBits) {
    std::fill(count.begin(), count.end(), 0);
    for (const Sample& q : s) ++count[(key(q.x) >> shift) & kMask];
    if (count[(key(s[0].x) >> shift) & kMask] == s.size()) continue;  // one digit for all
    size_t total = 0;
    for (size_t& c : count) {
      size_t here = c;
      c = total;
      total += here;
    }
    for (const Sample& q : s) spare[count[(key(q.x) >> shift) & kMask]++] = q;
    s.swap(spare);
  }
}

// The positions (0-based, in ascending order) an unweighted percentile
// reads: int(t) and, when t is whole, the one below it.
void percentile_ranks(size_t n, double pct, std::vector<size_t>& ranks) {
  const double t = double(n) * pct / 100;
  const double ti = std::floor(t);
  const size_t i = size_t(ti);
  if (i >= n) {
    ranks.push_back(n - 1);
    return;
  }
  if (t == ti && i >= 1) ranks.push_back(i - 1);
  ranks.push_back(i);
}

void select_ranks(uint64_t* a, uint64_t* spare, size_t n, const size_t* rank, size_t count);

// Many keys: one counting pass on 14 bits from the highest bit in which the
// keys differ, and one pass that keeps only the keys of the parts holding a
// wanted rank (each in its place in spare); those parts, small now, are
// selected further and copied back. The other places of a are left as they
// were: only the wanted ranks are read.
constexpr size_t kWideSelectFrom = 1 << 14;
void select_ranks_wide(uint64_t* a, uint64_t* spare, size_t n, const size_t* rank, size_t count, int top) {
  constexpr int kBits = 14;
  constexpr size_t kDigits = size_t(1) << kBits;
  const int shift = std::max(0, top + 1 - kBits);
  std::vector<uint32_t> start(kDigits + 1, 0), next(kDigits);  // n < 2^31
  for (size_t k = 0; k < n; ++k) ++start[((a[k] >> shift) & (kDigits - 1)) + 1];
  for (size_t d = 1; d <= kDigits; ++d) start[d] += start[d - 1];
  std::vector<uint8_t> wanted(kDigits, 0);
  for (size_t r = 0; r < count; ++r)
    wanted[size_t(std::upper_bound(start.begin(), start.end(), rank[r]) - start.begin()) - 1] = 1;
  std::copy(start.begin(), start.end() - 1, next.begin());
  // Without a branch: a key of an unwanted part is written to one place
  // beside spare, which nothing reads, so that only the wanted parts' pages
  // of spare are ever touched.
  uint64_t unwanted = 0;
  for (size_t k = 0; k < n; ++k) {
    const size_t d = (a[k] >> shift) & (kDigits - 1);
    *(wanted[d] ? &spare[next[d]] : &unwanted) = a[k];
    next[d] += wanted[d];
  }
  size_t r = 0;
  while (r < count) {
    const size_t d = size_t(std::upper_bound(start.begin(), start.end(), rank[r]) - start.begin()) - 1;
    const size_t from = start[d], to = start[d + 1];
    const size_t first = r;
    while (r < count && rank[r] < to) ++r;
    std::vector<size_t> inner(rank + first, rank + r);
    for (size_t& q : inner) q -= from;
    select_ranks(spare + from, a + from, to - from, inner.data(), inner.size());
    std::memcpy(a + from, spare + from, (to - from) * sizeof *a);
  }
}

// Puts the keys of the given ranks (sorted, distinct, relative to a) in
// their places, as a full sort would: the keys are split by the 11 highest
// bits in which they differ, and only the parts that hold a wanted rank are
// split further.
void select_ranks(uint64_t* a, uint64_t* spare, size_t n, const size_t* rank, size_t count) {
  if (count == 0 || n <= 1) return;
  if (n <= 32) {
    std::sort(a, a + n);
    return;
  }
  uint64_t lo = a[0], hi = a[0];
  for (size_t k = 1; k < n; ++k) {
    lo = std::min(lo, a[k]);
    hi = std::max(hi, a[k]);
  }
  if (lo == hi) return;
  const int top = 63 - __builtin_clzll(lo ^ hi);
  if (n > kWideSelectFrom) {
    select_ranks_wide(a, spare, n, rank, count, top);
    return;
  }
  constexpr int kBits = 11;
  const int shift = std::max(0, top + 1 - kBits);
  constexpr size_t kDigits = size_t(1) << kBits;
  size_t start[kDigits + 1] = {};
  for (size_t k = 0; k < n; ++k) ++start[((a[k] >> shift) & (kDigits - 1)) + 1];
  for (size_t d = 1; d <= kDigits; ++d) start[d] += start[d - 1];
  size_t next[kDigits];
  std::memcpy(next, start, sizeof next);
  for (size_t k = 0; k < n; ++k) spare[next[(a[k] >> shift) & (kDigits - 1)]++] = a[k];
  std::memcpy(a, spare, n * sizeof *a);
  size_t r = 0;
  while (r < count) {
    size_t d = size_t(std::upper_bound(start, start + kDigits + 1, rank[r]) - start) - 1;
    size_t from = start[d], to = start[d + 1];
    size_t first = r;
    while (r < count && rank[r] < to) ++r;
    std::vector<size_t> inner(rank + first, rank + r);
    for (size_t& q : inner) q -= from;
    select_ranks(a + from, spare + from, to - from, inner.data(), inner.size());
  }
}

// Large data: the detailed figures of one variable unweighted, by passes over
// the records themselves instead of a copy of the values. The sums are added
// in observation order as in the copy; the ranks shown are found by counting
// passes on the bits of the sort keys, which narrow the key ranges holding a
// wanted rank until those ranges are few enough keys to be gathered and
// selected as above.
class RankFinder {
 public:
  // m keys between lo and hi; rank holds the wanted ranks (sorted, distinct);
  // at most `budget` keys are gathered at once.
  RankFinder(uint64_t lo, uint64_t hi, size_t m, const std::vector<size_t>& rank, size_t budget)
      : rank_(rank), found_(rank.size()), budget_(budget) {
    const int top = lo == hi ? 0 : 63 - __builtin_clzll(lo ^ hi);
    cell_shift_ = std::max(0, top + 1 - kCellBits);
    cell_mask_ = (uint64_t(1) << (top + 1 - cell_shift_)) - 1;
    cell_begin_.resize(size_t(cell_mask_) + 1);
    cell_end_.resize(size_t(cell_mask_) + 1);
    Part all;
    all.lo = lo;
    all.hi = hi;
    all.count = m;
    all.rank_end = rank.size();
    pending_.push_back(all);
    settle();
  }
  bool done() const { return pending_.empty(); }
  // The key of wanted rank number i (an index into the ranks given).
  uint64_t key(size_t i) const { return found_[i]; }

  // Decides what the next pass does with each range: the smallest ranges are
  // gathered while they fit, the others are counted on their next digit.
  void begin_pass() {
    std::vector<size_t> order(pending_.size());
    for (size_t p = 0; p < order.size(); ++p) order[p] = p;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return pending_[a].count < pending_[b].count; });
    size_t gathered = 0;
    for (size_t p : order) {
      Part& part = pending_[p];
      part.gather = gathered + part.count <= budget_;
      if (part.gather) {
        part.place = gathered;
        gathered += part.count;
      }
    }
    keys_.resize(gathered);
    spare_.resize(gathered);
    for (Part& part : pending_) {
      part.filled = 0;
      part.seen_lo = ~uint64_t(0);
      part.seen_hi = 0;
      if (part.gather) continue;
      part.top = 63 - __builtin_clzll(part.lo ^ part.hi);
      part.shift = std::max(0, part.top + 1 - kBits);
      part.mask = (uint64_t(1) << (part.top + 1 - part.shift)) - 1;
      part.digits.assign(size_t(part.mask) + 2, 0);
    }
    std::sort(pending_.begin(), pending_.end(), [](const Part& a, const Part& b) { return a.lo < b.lo; });
    lows_.resize(pending_.size());
    for (size_t p = 0; p < pending_.size(); ++p) lows_[p] = pending_[p].lo;
    // The ranges that meet each cell of the top bits: most keys meet none.
    std::fill(cell_begin_.begin(), cell_begin_.end(), uint32_t(pending_.size()));
    std::fill(cell_end_.begin(), cell_end_.end(), 0);
    for (size_t p = 0; p < pending_.size(); ++p)
      for (size_t c = cell(pending_[p].lo); c <= cell(pending_[p].hi); ++c) {
        cell_begin_[c] = std::min(cell_begin_[c], uint32_t(p));
        cell_end_[c] = uint32_t(p + 1);
      }
  }

  void add(uint64_t k) {
    const size_t c = cell(k);
    size_t p = cell_begin_[c];
    const size_t end = cell_end_[c];
    if (p >= end) return;
    if (end - p > 1) {
      // The last range starting at or below k, if any of the cell's does.
      const size_t after = size_t(std::upper_bound(lows_.begin() + long(p), lows_.begin() + long(end), k) - lows_.begin());
      if (after == p) return;
      p = after - 1;
    }
    Part& part = pending_[p];
    if (k < part.lo || k > part.hi) return;
    part.seen_lo = std::min(part.seen_lo, k);
    part.seen_hi = std::max(part.seen_hi, k);
    if (part.gather) {
      if (part.filled < part.count) keys_[part.place + part.filled++] = k;  // never past the room its count gave
    } else {
      ++part.digits[((k >> part.shift) & part.mask) + 1];
    }
  }

  void end_pass() {
    std::vector<Part> next;
    std::vector<size_t> inner;
    for (Part& part : pending_) {
      if (part.gather) {
        inner.clear();
        for (size_t i = part.rank_begin; i < part.rank_end; ++i) inner.push_back(rank_[i] - part.below);
        uint64_t* a = keys_.data() + part.place;
        select_ranks(a, spare_.data() + part.place, part.count, inner.data(), inner.size());
        for (size_t i = part.rank_begin; i < part.rank_end; ++i) found_[i] = a[rank_[i] - part.below];
        continue;
      }
      // The digits' starts, and a range for each digit holding a wanted rank,
      // kept within the keys seen.
      std::vector<uint32_t>& start = part.digits;
      for (size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
      // The bits above the digit, which every key of the range shares.
      const uint64_t high = part.top + 1 >= 64 ? 0 : part.lo >> (part.top + 1) << (part.top + 1);
      size_t i = part.rank_begin;
      while (i < part.rank_end) {
        const size_t r = rank_[i] - part.below;
        const size_t d = size_t(std::upper_bound(start.begin(), start.end(), uint32_t(r)) - start.begin()) - 1;
        Part child;
        child.below = part.below + start[d];
        child.count = start[d + 1] - start[d];
        const uint64_t digit_lo = high | (uint64_t(d) << part.shift);
        child.lo = std::max(part.seen_lo, digit_lo);
        child.hi = std::min(part.seen_hi, digit_lo | ((uint64_t(1) << part.shift) - 1));
        child.rank_begin = i;
        while (i < part.rank_end && rank_[i] < child.below + child.count) ++i;
        child.rank_end = i;
        next.push_back(child);
      }
    }
    pending_.swap(next);
    keys_.clear();
    keys_.shrink_to_fit();
    spare_.clear();
    spare_.shrink_to_fit();
    settle();
  }

 private:
  static constexpr int kBits = 14, kCellBits = 12;
  // Every key lies between the first lo and hi, and so shares their bits
  // above the cells'.
  size_t cell(uint64_t k) const { return size_t((k >> cell_shift_) & cell_mask_); }
  int cell_shift_ = 0;
  uint64_t cell_mask_ = 0;
  std::vector<uint32_t> cell_begin_, cell_end_;
  struct Part {
    uint64_t lo = 0, hi = 0;  // every key of the range lies in lo..hi
    size_t below = 0, count = 0;  // keys below the range and in it
    size_t rank_begin = 0, rank_end = 0;  // its wanted ranks
    bool gather = false;
    size_t place = 0, filled = 0;
    int top = 0, shift = 0;  // the highest bit in which lo and hi differ; the digit's lowest
    uint64_t mask = 0;
    std::vector<uint32_t> digits;  // counts of the digits, from index 1
    uint64_t seen_lo = 0, seen_hi = 0;
  };
  // A range of one key gives all its ranks.
  void settle() {
    std::vector<Part> open;
    for (Part& part : pending_) {
      if (part.lo == part.hi) {
        for (size_t i = part.rank_begin; i < part.rank_end; ++i) found_[i] = part.lo;
      } else {
        open.push_back(std::move(part));
      }
    }
    pending_.swap(open);
  }

  const std::vector<size_t>& rank_;
  std::vector<uint64_t> found_;
  size_t budget_;
  std::vector<Part> pending_;
  std::vector<uint64_t> lows_, keys_, spare_;
};

// The sums of the powers of the deviations d = x - mean - e, in the order
// each(add) gives the values x.
struct Powers {
  double m2 = 0, m3 = 0, m4 = 0;
};
template <class Each>
Powers deviation_powers(Each each, double mean, double e) {
  double m2 = 0, m3 = 0, m4 = 0;
  each([&](double x) {
    const double d = x - mean - e;
    const double d2 = d * d;
    m2 += d2;
    m3 += d2 * d;
    m4 += d2 * d2;
  });
  return {m2, m3, m4};
}

// Calls use(x, count) with the used values of v among observations
// first..last, block after block in order: not missing, and chosen by the
// condition (a bit an observation; every one when `chosen` is empty). The
// cells are read on all cores a few pieces at a time; the blocks are used on
// this thread. A break ends the pass early (the caller asks the interpreter).
template <class Use>
void each_value(const DataSet& data, int v, int first, int last, const std::vector<uint64_t>& chosen, Use use) {
  constexpr long kPiece = 1 << 15;
  const long total = long(last) - first + 1;
  const int threads = int(std::clamp<long>((total + kPiece - 1) / kPiece, 1,
                                           std::clamp(int(std::thread::hardware_concurrency()), 1, 16)));
  std::vector<double> values(size_t(threads) * size_t(kPiece));
  const bool all = chosen.empty();
  for (long from = first; from <= last; from += threads * kPiece) {
    if (platform::interrupt_requested()) return;
    const long round = std::min<long>(threads * kPiece, long(last) - from + 1);
    const int pieces = int((round + kPiece - 1) / kPiece);
    auto read = [&](int t) {
      const long at = from + t * kPiece;
      data.get_numbers(v, int(at), int(std::min(kPiece, long(last) - at + 1)), &values[size_t(t) * size_t(kPiece)]);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < pieces; ++t) pool.emplace_back(read, t);
    read(0);
    for (std::thread& th : pool) th.join();
    const size_t base = size_t(from - first);
    size_t used = 0;
    for (size_t j = 0; j < size_t(round); ++j) {
      const size_t k = base + j;
      if (!all && !((chosen[k >> 6] >> (k & 63)) & 1)) continue;
      if (!is_missing(values[j])) values[used++] = values[j];
    }
    use(static_cast<const double*>(values.data()), used);
  }
}

// The ranks the detailed table shows of n values (0-based, sorted,
// distinct): the smallest and largest four and those of the percentiles.
static constexpr double kPercents[9] = {1, 5, 10, 25, 50, 75, 90, 95, 99};
void shown_ranks(size_t n, std::vector<size_t>& ranks) {
  ranks.clear();
  for (size_t k = 0; k < 4 && k < n; ++k) ranks.push_back(k);
  for (size_t k = n > 4 ? n - 4 : 0; k < n; ++k) ranks.push_back(k);
  for (double pct : kPercents) percentile_ranks(n, pct, ranks);
  std::sort(ranks.begin(), ranks.end());
  ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
}

// Scratch room for the selection of ranks, left as the system gives it: the
// selection writes only the parts it reads, and pages never written cost
// nothing.
class SpareKeys {
 public:
  uint64_t* room(size_t n) {
    if (n > size_) {
      keys_.reset(new uint64_t[n]);
      size_ = n;
    }
    return keys_.get();
  }

 private:
  std::unique_ptr<uint64_t[]> keys_;
  size_t size_ = 0;
};

// The unweighted figures of one variable.
struct Unweighted {
  bool broken = false;  // a break stopped the passes
  size_t n = 0;
  double S0 = 0, mean = 0;
  Powers p;
};

// The unweighted figures from a copy of the values as their sort keys, the
// shown ranks put in their places in keys. Kept apart from the table, where
// the sums would not stay in registers.
[[gnu::noinline]] Unweighted copied_unweighted(Interp& in, int v, std::vector<uint64_t>& keys,
                                               SpareKeys& spare_keys, std::vector<size_t>& ranks) {
  // Every used observation counts with weight 1 (so w * factor is 1).
  constexpr int kChunk = 256;
  double values[kChunk];
  const bool conditioned = in.parse.if_given;
  if (conditioned) begin_evaluation(in.if_expr);
  keys.resize(size_t(in.parse.last - in.parse.first + 1));
  size_t m = 0;
  double S1 = 0;
  for (int first = in.parse.first; first <= in.parse.last; first += kChunk) {
    const int count = std::min(kChunk, in.parse.last - first + 1);
    in.data.get_numbers(v, first, count, values);
    for (int j = 0; j < count; ++j) {
      const double x = values[j];
      if (conditioned && !eval_condition(in, first + j)) continue;
      if (is_missing(x)) continue;
      keys[m++] = sample_key(x);
      S1 += x;
    }
  }
  keys.resize(m);
  Unweighted u;
  u.n = m;
  u.S0 = double(m);  // the sum of m ones
  if (m == 0) return u;
  u.mean = S1 / u.S0;
  // Central moments about the mean of the first pass, corrected by the
  // residual mean so that rounding in S1 does not leak into m2.
  double e = 0;
  const double mean = u.mean;
  for (uint64_t k : keys) e += key_value(k) - mean;
  e /= u.S0;
  u.p = deviation_powers(
      [&](auto add) {
        for (uint64_t k : keys) add(key_value(k));
      },
      mean, e);
  shown_ranks(m, ranks);
  select_ranks(keys.data(), spare_keys.room(m), m, ranks.data(), ranks.size());
  return u;
}

// Large data: the unweighted figures by passes over the records, the keys
// of the shown ranks in rank_keys beside ranks. The condition is evaluated
// once for each observation, in order, as it may draw random numbers.
Unweighted large_unweighted(Interp& in, int v, std::vector<size_t>& ranks, std::vector<uint64_t>& rank_keys) {
  const DataSet& data = in.data;
  const int first = in.parse.first, last = in.parse.last;
  std::vector<uint64_t> chosen;
  if (in.parse.if_given) {
    begin_evaluation(in.if_expr);
    chosen.assign((size_t(last - first) + 1 + 63) / 64, 0);
    for (int obs = first; obs <= last; ++obs)
      if (eval_condition(in, obs)) chosen[size_t(obs - first) >> 6] |= uint64_t(1) << (size_t(obs - first) & 63);
  }
  Unweighted u;
  auto broken = [&] { return u.broken = u.broken || in.interrupted(); };
  double S1 = 0;
  uint64_t lo = ~uint64_t(0), hi = 0;
  each_value(data, v, first, last, chosen, [&](const double* x, size_t count) {
    u.n += count;
    for (size_t i = 0; i < count; ++i) {
      S1 += x[i];
      const uint64_t k = sample_key(x[i]);
      lo = std::min(lo, k);
      hi = std::max(hi, k);
    }
  });
  if (broken() || u.n == 0) return u;
  u.S0 = double(u.n);  // the sum of n ones
  u.mean = S1 / u.S0;
  shown_ranks(u.n, ranks);
  // Gathers at most about 2% of the data's size (a key and its spare).
  const size_t budget = std::max<size_t>(4096, size_t(data.N) * size_t(data.used_width()) / 800);
  RankFinder finder(lo, hi, u.n, ranks, budget);
  // Each block feeds the ranks after the sums, which so stay in registers.
  auto find = [&](const double* x, size_t count) {
    if (finder.done()) return;
    for (size_t i = 0; i < count; ++i) finder.add(sample_key(x[i]));
  };
  // Central moments as the copy forms them: the residual mean e first.
  double e = 0;
  const double mean = u.mean;
  if (!finder.done()) finder.begin_pass();
  each_value(data, v, first, last, chosen, [&](const double* x, size_t count) {
    for (size_t i = 0; i < count; ++i) e += x[i] - mean;
    find(x, count);
  });
  if (broken()) return u;
  if (!finder.done()) finder.end_pass();
  e /= u.S0;
  if (!finder.done()) finder.begin_pass();
  u.p = deviation_powers(
      [&](auto add) {
        each_value(data, v, first, last, chosen, [&](const double* x, size_t count) {
          for (size_t i = 0; i < count; ++i) add(x[i]);
          find(x, count);
        });
      },
      mean, e);
  if (broken()) return u;
  if (!finder.done()) finder.end_pass();
  while (!finder.done()) {
    finder.begin_pass();
    each_value(data, v, first, last, chosen, find);
    if (broken()) return u;
    finder.end_pass();
  }
  rank_keys.resize(ranks.size());
  for (size_t i = 0; i < ranks.size(); ++i) rank_keys[i] = finder.key(i);
  return u;
}

// The unweighted percentile of n values, x(r) giving the value of rank r
// (only the ranks percentile_ranks names are read).
template <class Rank>
double percentile(size_t n, Rank x, double pct) {
  const double t = double(n) * pct / 100;
  const double ti = std::floor(t);
  const size_t i = size_t(ti);
  if (i >= n) return x(n - 1);
  if (t == ti && i >= 1) return (x(i - 1) + x(i)) / 2;
  return x(i);
}

double weighted_percentile(const std::vector<Sample>& s, double T, double pct) {
  const size_t n = s.size();
  const double t = T * pct / 100;
  double Wc = 0;
  for (size_t j = 0; j < n; ++j) {
    Wc += s[j].w;
    if (Wc > t) {
      if (Wc - s[j].w == t && j > 0) return (s[j - 1].w * s[j - 1].x + s[j].w * s[j].x) / (s[j - 1].w + s[j].w);
      return s[j].x;
    }
  }
  return s[n - 1].x;
}

int detail_table(Interp& in, const Weighting& base, const std::vector<int>& vars, bool use_format) {
  Console& con = in.console;
  // The hidden work variable of the spare slot: detail needs that slot free
  // (asked only: nothing is stored in it).
  if (int rc = in.data.room_for_variable(kTypeInt, true); rc != 0) return report_error(in, rc);

  // With weights the samples are sorted whole; without, the values are kept
  // as their sort keys and only the ranks shown are put in place. Large data
  // keep no copy: the ranks shown are found by passes over the records.
  std::vector<Sample> s, spare;
  std::vector<size_t> ranks;
  std::vector<uint64_t> keys, rank_keys;
  SpareKeys spare_keys;
  const bool passes = in.data.large_mode();
  for (int v : vars) {
    if (in.interrupted()) return 1;
    const Weighting wt = weights_of(in, base, v);
    s.clear();
    keys.clear();
    double S0 = 0, S1 = 0;
    Unweighted u;
    if (!in.data.is_string(v) && !wt.on && passes) {
      u = large_unweighted(in, v, ranks, rank_keys);
      if (u.broken) return 1;
    } else if (!in.data.is_string(v) && !wt.on) {
      u = copied_unweighted(in, v, keys, spare_keys, ranks);
    } else if (!in.data.is_string(v)) {
      begin_evaluation(in.if_expr);
      begin_evaluation(in.exp_expr);
      for (int obs = in.parse.first; obs <= in.parse.last; ++obs) {
        if (!eval_condition(in, obs)) continue;
        double w = observation_weight(in, wt, obs);
        double x = in.data.get_number(v, obs);
        if (w < 0 || is_missing(x)) continue;
        s.push_back({x, w});
        S0 += w * wt.factor;
        S1 += w * wt.factor * x;
      }
    }
    const size_t n = wt.on ? s.size() : u.n;
    // "no observations" is a note: the command succeeds, as everywhere else.
    if (n == 0) return report_error(in, kErrNoObservations);
    double mean = u.mean, m2 = u.p.m2, m3 = u.p.m3, m4 = u.p.m4;
    if (wt.on) {
      mean = S1 / S0;
      // The moments as above, each deviation weighted.
      double e = 0;
      for (const Sample& q : s) e += q.w * wt.factor * (q.x - mean);
      e /= S0;
      for (const Sample& q : s) {
        double d = q.x - mean - e;
        double vw = q.w * wt.factor;
        double d2 = d * d;
        m2 += vw * d2;
        m3 += vw * d2 * d;
        m4 += vw * d2 * d2;
      }
    } else {
      S0 = u.S0;
    }
    m2 /= S0;
    m3 /= S0;
    m4 /= S0;
    // The smallest and largest four and the percentiles: with weights the
    // cumulative weights need the whole order; without, only those ranks.
    double pc[9];
    if (wt.on) {
      sort_samples(s, spare);
      for (int i = 0; i < 9; ++i) pc[i] = weighted_percentile(s, wt.W, kPercents[i]);
    }
    // The value of rank r (0-based) in ascending order; without weights only
    // the ranks shown are in place (found apart with passes).
    auto at = [&](size_t r) {
      if (wt.on) return s[r].x;
      if (!passes) return key_value(keys[r]);
      return key_value(rank_keys[size_t(std::lower_bound(ranks.begin(), ranks.end(), r) - ranks.begin())]);
    };
    if (!wt.on)
      for (int i = 0; i < 9; ++i) pc[i] = percentile(n, at, kPercents[i]);
    const double D = !wt.on ? double(n) : (wt.scale ? S0 : wt.W);
    const double var = n > 1 ? correction(D) * m2 : kMissing;
    const double sd = n > 1 ? std::sqrt(var) : kMissing;
    const double skew = n > 1 && m2 > 0 ? m3 / std::pow(m2, 1.5) : kMissing;
    const double kurt = n > 1 && m2 > 0 ? m4 / (m2 * m2) : kMissing;
    auto ord = [&](long i) { return i >= 1 && i <= long(n) ? at(size_t(i - 1)) : kMissing; };
    const double sumw = wt.on ? wt.W : double(n);

    double* r = in.result_table;
    for (int i = 0; i < kResultEntries; ++i) r[i] = kMissing;
    r[1] = double(n);
    r[2] = sumw;
    r[3] = mean;
    r[4] = var;
    r[5] = ord(1);
    r[6] = ord(long(n));
    for (int i = 0; i < 7; ++i) r[7 + i] = pc[i + 1];
    r[14] = skew;
    r[15] = kurt;

    char F[8];
    nine_wide_format(in.data.var(v).format, use_format, F);
    std::string label = variable_label(in, v);
    if (label.empty()) label = in.data.var(v).name;
    int pad = (61 - int(label.size())) / 2;
    con.print_at(kLevelHeading, std::string(size_t(pad > 0 ? pad : 0), ' ') + label + "\n");
    con.print_at(kLevelHeading, std::string(61, '-') + "\n");
    con.print_at(kLevelHeading, "      Percentiles      Smallest\n");
    const long N = long(n);
    static constexpr const char* kNames[9] = {" 1%", " 5%", "10%", "25%", "50%", "75%", "90%", "95%", "99%"};
    auto left = [&](int i, double extreme, bool with_extreme) {
      con.print_at(kLevelHeading, std::string(kNames[i]) + "    ");
      con.print_at(kLevelResult, formatted_number(F, pc[i]) + "      ");
      if (with_extreme) con.print_at(kLevelResult, formatted_number(F, extreme));
    };
    left(0, ord(1), true);
    con.print_at(kLevelResult, "\n");
    left(1, ord(2), true);
    con.print_at(kLevelResult, "\n");
    left(2, ord(3), true);
    con.print_at(kLevelHeading, "       Obs          ");
    con.printf_at(kLevelResult, "%10ld\n", N);
    left(3, ord(4), true);
    con.print_at(kLevelHeading, "       Sum of Wgt. ");
    con.print_at(kLevelResult, formatted_number("%11.0g", sumw) + "\n");
    con.print_at(kLevelResult, "\n");
    left(4, 0, false);
    con.print_at(kLevelHeading, std::string(16, ' ') + "Mean" + std::string(10, ' '));
    con.print_at(kLevelResult, formatted_number(F, mean) + "\n");
    con.print_at(kLevelHeading, std::string(24, ' ') + "Largest       Std. Dev.     ");
    con.print_at(kLevelResult, formatted_number(F, sd) + "\n");
    left(5, ord(N - 3), true);
    con.print_at(kLevelResult, "\n");
    left(6, ord(N - 2), true);
    con.print_at(kLevelHeading, "       Variance      ");
    con.print_at(kLevelResult, formatted_number(F, var) + "\n");
    left(7, ord(N - 1), true);
    con.print_at(kLevelHeading, "       Skewness      ");
    con.print_at(kLevelResult, formatted_number(F, skew) + "\n");
    left(8, ord(N), true);
    con.print_at(kLevelHeading, "       Kurtosis      ");
    con.print_at(kLevelResult, formatted_number(F, kurt) + "\n");
    if (con.print_at(kLevelResult, "\n")) return 1;
  }
  return 0;
}

// Crossproduct data: each variable's mean and standard deviation follow
// from the matrix; the observations' range is not kept there.
int crossproduct_table(Interp& in, const std::vector<int>& vars, bool use_format) {
  Console& con = in.console;
  const DataSet& d = in.data;
  const double n = d.N >= 1 ? d.get_number(1, 1) : 0;
  con.print_at(kLevelHeading, "\nVariable |   Obs        Mean   Std. Dev.       Min        Max\n");
  con.print_at(kLevelHeading, std::string(9, '-') + "+" + std::string(51, '-') + "\n");
  for (int v : vars) {
    double* r = in.result_table;
    for (int i = 0; i < kResultEntries; ++i) r[i] = kMissing;
    long count = long(n);
    r[1] = r[2] = double(count);
    con.printf_at(kLevelHeading, "%8s |", d.var(v).name);
    con.printf_at(kLevelResult, "%6ld  ", count);
    if (count > 0 && v <= d.N) {
      char F[8];
      nine_wide_format(d.var(v).format, use_format, F);
      double mean = d.get_number(1, v) / n;
      double ss = d.get_number(v, v) - n * mean * mean;
      double var = n > 1 && ss > 0 ? ss / (n - 1) : 0;
      r[3] = mean;
      r[4] = var;
      con.print_at(kLevelResult, four_columns(F, mean, count > 1 ? std::sqrt(var) : kMissing, kMissing, kMissing));
    }
    if (con.print_at(kLevelResult, "\n")) return 1;
  }
  return 0;
}

}  // namespace

int cmd_summarize(Interp& in, int) {
  in.decl.varlist = Allow::kOptional;
  in.decl.exp = Allow::kOptional;
  in.decl.options = true;
  in.decl.by_allowed = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  if (in.by_state != 0) reset_options(in);
  const bool detail = switch_option(in, "detail", 1, 0) != 0;
  const bool use_format = switch_option(in, "format", 1, 1) != 0;
  Weighting wt;
  wt.on = in.parse.exp_given;
  wt.scale = switch_option(in, "scale", 1, 1) != 0;
  rc = check_options(in);
  if (rc != 0) return rc;
  const std::vector<int> vars = in.parse.varlist;
  if (in.data.is_xp()) return crossproduct_table(in, vars, use_format);

  return detail ? detail_table(in, wt, vars, use_format) : plain_table(in, wt, vars, use_format);
}

}  // namespace korex
