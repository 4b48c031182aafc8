// Network algorithm for Fisher's exact test.
//
// Work is done in "weights" rather than probabilities: a table's weight is
//   w = prod_j c_j! / prod_i n_ij!,
// a product of one multinomial coefficient per column (an integer >= 1), and
// its probability is w / T with T = N! / prod r_i!, the sum of the weights of
// all tables. Weights stay between 1 and 170!, so plain doubles hold them.
//
// Stage k of the network holds the nodes reached after columns 0..k-1 have
// been filled; a node is the multiset of remaining row totals (kept sorted,
// since rows with equal remainders have the same future). Each node carries
// the distinct past weights that reach it with their multiplicities. For a
// node, the future weights lie between bounds Fmin and Fmax, and the sum of
// all future weights is the closed form M! / prod r'_i!. A past weight PP is
//   - counted whole when PP * Fmax <= threshold,
//   - dropped when PP * Fmin > threshold,
//   - carried into the next stage otherwise.
// These decisions are taken while the parent is expanded, for all its paths
// at once (they are sorted, so the counted ones are a prefix).
//
// The bounds decide how much of the network is ever built. Cheap ones come
// from relaxing the row or the column totals; where they leave paths open, a
// tight upper bound comes from multipliers on the margins. With two columns
// or two rows left, both bounds are exact in closed form. A node whose
// completions are few lists them and matches its paths against the list.
#include "korex/stats/fisher_exact.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

namespace korex {
namespace {

constexpr int kPoolDroppedBits = 12;       // of the 52 mantissa bits
constexpr double kBoundMargin = 1e-9;       // keeps rounded bounds on the safe side
constexpr int kPollEvery = 64;               // nodes between interrupt polls
constexpr double kFewCompletions = 4096;     // listed outright below this
// The network's memory bound: about 150 MB of paths and as much of nodes.
constexpr size_t kMaxOpenPaths = size_t(1) << 22;
constexpr int kMaxNodes = 1 << 21;
// And its time bound, in fillings visited (some seconds): tables
// beyond it are left undecided rather than keeping a batch run waiting.
constexpr long kMaxFillings = 300000000;

struct FactorialTables {
  double fact[kFisherMaxTotal + 1];
  double log_fact[kFisherMaxTotal + 1];
  FactorialTables() {
    long double f = 1.0L, lf = 0.0L;
    fact[0] = 1.0;
    log_fact[0] = 0.0;
    for (int n = 1; n <= kFisherMaxTotal; ++n) {
      f *= n;
      lf += std::log((long double)n);
      fact[n] = double(f);
      log_fact[n] = double(lf);
    }
  }
};

const FactorialTables& tables() {
  static const FactorialTables t;
  return t;
}

struct Path {
  double weight;  // past weight
  double count;   // number of paths with that weight
};

// Bounds on the future weights of a node, and their sum.
struct Bounds {
  double fmin = 0, fmax = 0, whole = 0;  // whole == 0: not yet computed
  bool refined = false;                  // as tight as they will get
};

// One stage of the network: nodes keyed by their sorted row remainders, each
// with its distinct past weights (equal weights are pooled on arrival). The
// paths arrive in one table of (node, weight, count), a single probe each;
// gather() then lays them out node by node for the expansion.
class Stage {
 public:
  // `expected_paths`: about as many paths as the stage before held.
  explicit Stage(int width, size_t expected_paths = 0) : width_(width) {
    node_slots_.assign(64, -1);
    size_t slots = 256;
    while (slots < 2 * expected_paths) slots *= 2;
    table_.assign(slots, Entry{-1, 0, 0});
  }

  int size() const { return int(bounds_.size()); }
  const uint8_t* key(int node) const { return &keys_[size_t(node) * width_]; }
  // The paths of a node, after gather().
  std::span<Path> paths(int node) {
    return {flat_.data() + start_[size_t(node)], flat_.data() + start_[size_t(node) + 1]};
  }
  bool has_bounds(int node) const { return bounds_[node].whole > 0; }
  const Bounds& bounds(int node) const { return bounds_[node]; }
  Bounds& bounds(int node) { return bounds_[node]; }
  void set_bounds(int node, const Bounds& b) { bounds_[node] = b; }

  // The node of `key`, created when new.
  int find_or_add(const uint8_t* key) {
    if (size() * 2 >= int(node_slots_.size())) grow_nodes();
    size_t mask = node_slots_.size() - 1;
    for (size_t s = hash_key(key) & mask;; s = (s + 1) & mask) {
      int node = node_slots_[s];
      if (node < 0) {
        node_slots_[s] = size();
        keys_.insert(keys_.end(), key, key + width_);
        bounds_.emplace_back();
        return size() - 1;
      }
      if (same_key(this->key(node), key)) return node;
    }
  }

  // Adds `count` paths of past weight `weight` to `node`.
  void add_path(int node, double weight, double count) {
    if (path_count_ * 2 >= table_.size()) grow_paths();
    const size_t mask = table_.size() - 1;
    put(hash_path(node, pool_key(weight)) & mask, mask, node, weight, count);
  }

  // Adds the paths [first, last) of a parent, continued by a filling with
  // weight `term` and multiplicity `mult`, to `node`: each weight * term
  // with count * mult, as add_path one by one. The slots are fetched a few
  // paths ahead, since each lands at a random place of a large table.
  void add_continued(int node, const Path* first, const Path* last, double term, double mult) {
    const size_t n = size_t(last - first);
    if (n == 0) return;
    while ((path_count_ + n) * 2 >= table_.size()) grow_paths();
    constexpr size_t kAhead = 8;
    const size_t mask = table_.size() - 1;
    auto slot_of = [&](size_t i) { return hash_path(node, pool_key(first[i].weight * term)) & mask; };
    size_t ring[kAhead];
    for (size_t i = 0; i < kAhead && i < n; ++i) {
      ring[i] = slot_of(i);
      __builtin_prefetch(&table_[ring[i]]);
    }
    for (size_t i = 0; i < n; ++i) {
      size_t s = ring[i % kAhead];
      if (i + kAhead < n) {
        ring[i % kAhead] = slot_of(i + kAhead);
        __builtin_prefetch(&table_[ring[i % kAhead]]);
      }
      put(s, mask, node, first[i].weight * term, first[i].count * mult);
    }
  }

  // Groups the paths by node (their order within a node is the caller's).
  void gather() {
    start_.assign(size_t(size()) + 1, 0);
    for (const Entry& e : table_)
      if (e.node >= 0) ++start_[size_t(e.node) + 1];
    for (size_t n = 1; n < start_.size(); ++n) start_[n] += start_[n - 1];
    flat_.resize(path_count_);
    std::vector<size_t> next(start_.begin(), start_.end() - 1);
    for (const Entry& e : table_)
      if (e.node >= 0) flat_[next[size_t(e.node)]++] = Path{e.weight, e.count};
    std::vector<Entry>().swap(table_);
  }

 private:
  struct Entry {
    int node;
    double weight;
    double count;
  };
  // Keys are a few bytes: compared in line rather than through memcmp.
  bool same_key(const uint8_t* a, const uint8_t* b) const {
    for (int i = 0; i < width_; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  // Pools the path into its slot, probing on from s (the slot of its hash).
  void put(size_t s, size_t mask, int node, double weight, double count) {
    const uint64_t pool = pool_key(weight);
    for (;; s = (s + 1) & mask) {
      Entry& slot = table_[s];
      if (slot.node < 0) {
        slot = Entry{node, weight, count};
        ++path_count_;
        return;
      }
      if (slot.node == node && pool_key(slot.weight) == pool) {
        slot.count += count;
        return;
      }
    }
  }
  size_t hash_key(const uint8_t* key) const {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < width_; ++i) h = (h ^ key[i]) * 1099511628211ull;
    return size_t(h ^ (h >> 29));
  }
  // Weights that agree to about 12 digits are pooled: they are the same
  // product of factorials rounded differently along different paths.
  static uint64_t pool_key(double weight) {
    uint64_t bits;
    std::memcpy(&bits, &weight, sizeof bits);
    return bits >> kPoolDroppedBits;
  }
  static size_t hash_path(int node, uint64_t pool) {
    uint64_t h = (pool ^ (uint64_t(node) * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return size_t(h ^ (h >> 31));
  }
  void grow_nodes() {
    std::vector<int> bigger(node_slots_.size() * 2, -1);
    size_t mask = bigger.size() - 1;
    for (int node = 0; node < size(); ++node) {
      size_t s = hash_key(key(node)) & mask;
      while (bigger[s] >= 0) s = (s + 1) & mask;
      bigger[s] = node;
    }
    node_slots_.swap(bigger);
  }
  void grow_paths() {
    std::vector<Entry> bigger(table_.size() * 2, Entry{-1, 0, 0});
    size_t mask = bigger.size() - 1;
    for (const Entry& e : table_) {
      if (e.node < 0) continue;
      size_t s = hash_path(e.node, pool_key(e.weight)) & mask;
      while (bigger[s].node >= 0) s = (s + 1) & mask;
      bigger[s] = e;
    }
    table_.swap(bigger);
  }

  int width_;
  std::vector<uint8_t> keys_;
  std::vector<Bounds> bounds_;
  std::vector<int> node_slots_;
  std::vector<Entry> table_;
  size_t path_count_ = 0;
  std::vector<size_t> start_;
  std::vector<Path> flat_;

 public:
  size_t path_count() const { return path_count_; }
};

// Orders paths by weight (all positive and distinct): long lists by the
// bits of the weights, whose order is theirs, skipping the digits all share.
void sort_by_weight(std::span<Path> paths, std::vector<Path>& spare) {
  const size_t n = paths.size();
  if (n <= 256) {
    std::sort(paths.begin(), paths.end(), [](const Path& x, const Path& y) { return x.weight < y.weight; });
    return;
  }
  auto bits = [](const Path& p) {
    uint64_t b;
    std::memcpy(&b, &p.weight, sizeof b);
    return b;
  };
  constexpr int kBits = 11;
  constexpr size_t kDigits = size_t(1) << kBits;
  spare.resize(n);
  Path* from = paths.data();
  Path* to = spare.data();
  std::vector<size_t> count(kDigits);
  for (int shift = 0; shift < 64; shift += kBits) {
    std::fill(count.begin(), count.end(), 0);
    for (size_t i = 0; i < n; ++i) ++count[(bits(from[i]) >> shift) & (kDigits - 1)];
    if (count[(bits(from[0]) >> shift) & (kDigits - 1)] == n) continue;
    size_t total = 0;
    for (size_t& c : count) {
      const size_t here = c;
      c = total;
      total += here;
    }
    for (size_t i = 0; i < n; ++i) to[count[(bits(from[i]) >> shift) & (kDigits - 1)]++] = from[i];
    std::swap(from, to);
  }
  if (from != paths.data()) std::memcpy(paths.data(), from, n * sizeof(Path));
}

// Smallest sum of log n_i! with sum n_i = total, 0 <= n_i <= cap_i: spread
// as evenly as the caps allow. `caps` ascending.
double even_spread(const int* caps, int m, int total) {
  const double* lf = tables().log_fact;
  double s = 0.0;
  int rem = total;
  for (int i = 0; i < m; ++i) {
    int left = m - i;
    int share = rem / left;
    if (caps[i] <= share) {
      s += lf[caps[i]];
      rem -= caps[i];
      continue;
    }
    int extra = rem - share * left;
    s += extra * lf[share + 1] + (left - extra) * lf[share];
    return s;
  }
  return s;
}

// Largest sum of log n_i! under the same constraints: fill the largest caps
// first. `caps` descending.
double concentrate(const int* caps, int m, int total) {
  const double* lf = tables().log_fact;
  double s = 0.0;
  int rem = total;
  for (int i = 0; i < m && rem > 0; ++i) {
    int n = std::min(caps[i], rem);
    s += lf[n];
    rem -= n;
  }
  return s;
}

struct Problem {
  int rows = 0, cols = 0;
  std::vector<int> row_totals;  // descending
  std::vector<int> col_totals;  // in processing order
  // Per stage k, the column totals k..cols-1 sorted ascending and descending.
  std::vector<std::vector<int>> cols_up, cols_down;
  std::vector<double> log_col_fact_sum;  // per stage: sum of log c_j! over j >= k
};

// A lower bound on min sum log n_ij! over the tables with row totals r and
// column totals c, from Lagrange multipliers u_i, v_j on the margins: for any
// u and v the minimum is at least
//   sum u_i r_i + sum v_j c_j + sum_ij min_n (log n! - (u_i + v_j) n),
// the inner minimum over 0 <= n <= min(r_i, c_j). The cost is separable and
// convex on a transportation polytope, so the best multipliers close the gap;
// a few sweeps of exact row and column steps come near them.
class MultiplierBound {
 public:
  double run(const int* r, int m, const int* c, int n) {
    r_ = r, c_ = c, m_ = m, n_ = n;
    std::fill_n(u_, m, 0.0);
    std::fill_n(v_, n, 0.0);
    double best = -1e300;
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
      for (int j = 0; j < n; ++j) v_[j] = step(c[j], [&](int i) { return u_[i]; }, m, [&](int i) { return std::min(r[i], c[j]); });
      for (int i = 0; i < m; ++i) u_[i] = step(r[i], [&](int j) { return v_[j]; }, n, [&](int j) { return std::min(r[i], c[j]); });
      best = std::max(best, value());
    }
    return best;
  }

 private:
  static constexpr int kSweeps = 2;

  // Units t = 1..cap of a cell whose marginal cost log t stays below a.
  static int units_below(double a, int cap) {
    if (a <= 0) return 0;
    double e = std::exp(a);
    if (e > cap + 1) return cap;
    int t = int(std::ceil(e)) - 1;
    return std::min(t, cap);
  }
  // The multiplier of one margin (total `want`) given the others: the
  // want-th smallest unit cost log t - other(q) over the cells q along it
  // (t = 1..cap(q)), where the cells take `want` units in all. The level that
  // would hold `want` units without caps is the starting guess; the units
  // above or below it are then taken off or added one at a time.
  template <class Other, class Cap>
  double step(int want, Other other, int count, Cap cap) {
    const double* lf = tables().log_fact;
    double spread = 0;
    double others[256];
    for (int q = 0; q < count; ++q) {
      others[q] = other(q);
      spread += std::exp(others[q]);
    }
    double level = std::log(want / spread);
    int held[256];
    int units = 0;
    for (int q = 0; q < count; ++q) {
      double e = std::exp(level + others[q]);
      held[q] = e >= cap(q) ? cap(q) : int(e);
      units += held[q];
    }
    auto unit_cost = [&](int q, int t) { return lf[t] - lf[t - 1] - others[q]; };
    // Too many: the dearest held units go until `want` remain; the last to
    // go below that is the answer. Too few: the cheapest units still out come
    // in until `want` are held.
    double cost = -1e300;
    while (units > want) {
      int worst = -1;
      for (int q = 0; q < count; ++q)
        if (held[q] > 0 && (worst < 0 || unit_cost(q, held[q]) > unit_cost(worst, held[worst]))) worst = q;
      --held[worst];
      --units;
    }
    while (units < want) {
      int best = -1;
      for (int q = 0; q < count; ++q)
        if (held[q] < cap(q) && (best < 0 || unit_cost(q, held[q] + 1) < unit_cost(best, held[best] + 1))) best = q;
      if (best < 0) break;
      ++held[best];
      ++units;
    }
    // The answer is the dearest unit held.
    for (int q = 0; q < count; ++q)
      if (held[q] > 0) cost = std::max(cost, unit_cost(q, held[q]));
    return cost;
  }
  double value() const {
    const double* lf = tables().log_fact;
    double s = 0;
    for (int i = 0; i < m_; ++i) s += u_[i] * r_[i];
    for (int j = 0; j < n_; ++j) s += v_[j] * c_[j];
    for (int i = 0; i < m_; ++i)
      for (int j = 0; j < n_; ++j) {
        double a = u_[i] + v_[j];
        int t = units_below(a, std::min(r_[i], c_[j]));
        s += lf[t] - a * t;
      }
    return s;
  }

  const int *r_ = nullptr, *c_ = nullptr;
  int m_ = 0, n_ = 0;
  double u_[256], v_[256];  // a table has at most 170 lines with counts
};

// Bounds on the future weight of a node at stage k: exp of the column
// factorials minus a bound on sum log n_ij! from relaxing either the row or
// the column constraints (each relaxation alone is exactly solvable).
void future_bounds(const Problem& pr, int k, const uint8_t* key, double* fmin, double* fmax) {
  const int R = pr.rows;
  int caps_down[256], caps_up[256];
  int m = 0;
  for (int i = 0; i < R; ++i)
    if (key[i] > 0) caps_down[m++] = key[i];
  for (int i = 0; i < m; ++i) caps_up[i] = caps_down[m - 1 - i];

  const std::vector<int>& up = pr.cols_up[k];
  const std::vector<int>& down = pr.cols_down[k];
  const int C = int(up.size());

  double low_by_cols = 0.0, high_by_cols = 0.0;
  for (int j = k; j < pr.cols; ++j) {
    low_by_cols += even_spread(caps_up, m, pr.col_totals[j]);
    high_by_cols += concentrate(caps_down, m, pr.col_totals[j]);
  }
  double low_by_rows = 0.0, high_by_rows = 0.0;
  for (int i = 0; i < m; ++i) {
    low_by_rows += even_spread(up.data(), C, caps_down[i]);
    high_by_rows += concentrate(down.data(), C, caps_down[i]);
  }
  double low = std::max(low_by_cols, low_by_rows);
  double high = std::min(high_by_cols, high_by_rows);
  *fmax = std::exp(pr.log_col_fact_sum[k] - low) * (1.0 + kBoundMargin);
  *fmin = std::exp(pr.log_col_fact_sum[k] - high) * (1.0 - kBoundMargin);
}

// The upper bound on the future weights of a node at stage k from the
// multipliers: tight, and dearer than the relaxations.
double multiplier_fmax(const Problem& pr, int k, const uint8_t* key) {
  int rows[256];
  int m = 0;
  for (int i = 0; i < pr.rows; ++i)
    if (key[i] > 0) rows[m++] = key[i];
  MultiplierBound multipliers;
  double low = multipliers.run(rows, m, pr.col_totals.data() + k, pr.cols - k);
  return std::exp(pr.log_col_fact_sum[k] - low) * (1.0 + kBoundMargin);
}

// Sum of all future weights of a node: M! / prod r'_i!.
double future_total(const uint8_t* key, int R) {
  const double* f = tables().fact;
  int M = 0;
  double d = 1.0;
  for (int i = 0; i < R; ++i) {
    M += key[i];
    d *= f[key[i]];
  }
  return f[M] / d;
}

// Enumerates the ways to fill one column of total `c` into rows with the
// remainders `key` (descending). Rows with equal remainders are
// interchangeable: only non-increasing fillings within such a group are
// listed, each standing for all its distinct permutations.
class ColumnFiller {
 public:
  ColumnFiller(const uint8_t* key, int R, int c) : key_(key), R_(R), c_(c) {
    suffix_.assign(R + 1, 0);
    for (int i = R - 1; i >= 0; --i) suffix_[i] = suffix_[i + 1] + key[i];
    n_.assign(R, 0);
    child_.assign(R, 0);
  }

  // visit(child_key, term, multiplicity)
  template <class Visit>
  void run(Visit&& visit) {
    fill(0, c_, visit);
  }
  // Called from the visitor: no more fillings are wanted.
  void stop() { stopped_ = true; }

 private:
  template <class Visit>
  void fill(int i, int rem, Visit& visit) {
    if (i == R_) {
      if (rem == 0) finish(visit);
      return;
    }
    int hi = std::min<int>(key_[i], rem);
    if (i > 0 && key_[i] == key_[i - 1]) hi = std::min(hi, n_[i - 1]);
    int lo = std::max(0, rem - suffix_[i + 1]);
    for (int n = hi; n >= lo && !stopped_; --n) {
      n_[i] = n;
      fill(i + 1, rem - n, visit);
    }
  }

  template <class Visit>
  void finish(Visit& visit) {
    const double* f = tables().fact;
    double denom = 1.0, mult = 1.0;
    int i = 0;
    while (i < R_) {
      int g = i;
      while (g < R_ && key_[g] == key_[i]) ++g;
      // group i..g-1: g-i rows with runs of equal fillings
      if (g - i > 1) {
        double perms = f[g - i];
        int a = i;
        while (a < g) {
          int b = a;
          while (b < g && n_[b] == n_[a]) ++b;
          perms /= f[b - a];
          a = b;
        }
        mult *= perms;
      }
      i = g;
    }
    for (int r = 0; r < R_; ++r) {
      denom *= f[n_[r]];
      child_[r] = uint8_t(key_[r] - n_[r]);
    }
    // Insertion sort, descending: R is small.
    for (int a = 1; a < R_; ++a) {
      uint8_t v = child_[a];
      int b = a - 1;
      while (b >= 0 && child_[b] < v) {
        child_[b + 1] = child_[b];
        --b;
      }
      child_[b + 1] = v;
    }
    visit(child_.data(), f[c_] / denom, mult);
  }

  const uint8_t* key_;
  int R_, c_;
  bool stopped_ = false;
  std::vector<int> suffix_, n_;
  std::vector<uint8_t> child_;
};


// A table with only two columns (or two rows) left is fixed by how each of
// the other side's totals l_i splits: n_i one way, l_i - n_i the other, with
// sum n_i = first. Its weight is a constant over exp(sum_i g_i(n_i)) with
// g_i(n) = log n! + log (l_i - n)!, each g_i convex. The smallest sum comes
// from adding units greedily where the sum grows least; the largest sits at
// a vertex, where every split but at most one is at 0 or l_i (both give
// log l_i!), which is a subset-sum question. Gives both sums exactly.
void split_sums(const int* lines, int m, int first, double* low, double* high) {
  const double* lf = tables().log_fact;
  int n[256] = {};
  double sum = 0;
  for (int i = 0; i < m; ++i) sum += lf[lines[i]];
  double least = sum;
  // The cost of each line's next unit, kept while the others move.
  auto next_step = [&](int i) { return lf[n[i] + 1] - lf[n[i]] + lf[lines[i] - n[i] - 1] - lf[lines[i] - n[i]]; };
  double steps[256];
  for (int i = 0; i < m; ++i)
    if (n[i] < lines[i]) steps[i] = next_step(i);
  for (int unit = 0; unit < first; ++unit) {
    int best = -1;
    double best_step = 0;
    for (int i = 0; i < m; ++i) {
      if (n[i] == lines[i]) continue;
      if (best < 0 || steps[i] < best_step) best = i, best_step = steps[i];
    }
    least += best_step;
    ++n[best];
    if (n[best] < lines[best]) steps[best] = next_step(best);
  }
  double least_loss = -1;
  for (int free = 0; free < m; ++free) {
    if (free > 0 && lines[free] == lines[free - 1]) continue;  // same as the previous line
    // Subset sums of the other lines, up to `first` (at most 170).
    uint64_t sums[3] = {1, 0, 0};
    for (int i = 0; i < m; ++i) {
      if (i == free) continue;
      int l = lines[i];
      uint64_t shifted[3] = {0, 0, 0};
      for (int w = 0; w < 3; ++w) {
        int word = w + l / 64, bit = l % 64;
        if (word < 3) shifted[word] |= sums[w] << bit;
        if (bit > 0 && word + 1 < 3) shifted[word + 1] |= sums[w] >> (64 - bit);
      }
      for (int w = 0; w < 3; ++w) sums[w] |= shifted[w];
    }
    for (int part = std::max(0, first - lines[free]); part <= first; ++part) {
      if (!((sums[part / 64] >> (part % 64)) & 1)) continue;
      int x = first - part;
      double loss = lf[lines[free]] - lf[x] - lf[lines[free] - x];
      if (least_loss < 0 || loss < least_loss) least_loss = loss;
    }
  }
  *low = least;
  *high = sum - least_loss;
}

// Exact bounds for a node with two columns left (totals c1 and c2).
void two_column_bounds(const uint8_t* key, int R, int c1, int c2, Bounds* out) {
  const double* lf = tables().log_fact;
  int rows[256] = {};
  int m = 0;
  for (int i = 0; i < R; ++i)
    if (key[i] > 0) rows[m++] = key[i];
  double low, high;
  split_sums(rows, m, c1, &low, &high);
  double scale = lf[c1] + lf[c2];
  out->whole = future_total(key, R);
  out->fmax = std::exp(scale - low) * (1.0 + kBoundMargin);
  out->fmin = std::exp(scale - high) * (1.0 - kBoundMargin);
}

// Exact bounds for a node with at most two rows left, at stage k.
void two_row_bounds(const Problem& pr, int k, const uint8_t* key, Bounds* out) {
  int first = 0;
  for (int i = 0; i < pr.rows; ++i)
    if (key[i] > 0) {
      first = key[i];
      break;
    }
  double low, high;
  split_sums(pr.col_totals.data() + k, pr.cols - k, first, &low, &high);
  out->whole = future_total(key, pr.rows);
  out->fmax = std::exp(pr.log_col_fact_sum[k] - low) * (1.0 + kBoundMargin);
  out->fmin = std::exp(pr.log_col_fact_sum[k] - high) * (1.0 - kBoundMargin);
}

// Every completion of a node at stage k, as (weight, count) pairs: what the
// node's open paths are matched against when the completions are few.
class Completions {
 public:
  explicit Completions(const Problem& pr) : pr_(pr) {}

  // At most `limit` completions by a cheap count, else false.
  bool few(int k, const uint8_t* key, double limit) const {
    int m = 0;
    for (int i = 0; i < pr_.rows; ++i) m += key[i] > 0 ? 1 : 0;
    double n = 1;
    for (int j = k; j + 1 < pr_.cols && n <= limit; ++j) {
      // Fillings of a column of total c into m rows, at most C(c + m - 1, m - 1).
      double ways = 1;
      int c = pr_.col_totals[size_t(j)];
      for (int t = 1; t < m && ways <= limit; ++t) ways = ways * (c + t) / t;
      n *= ways;
    }
    return n <= limit;
  }

  // The completions sorted by weight, with prefix sums of count x weight.
  void collect(int k, const uint8_t* key) {
    list_.clear();
    walk(k, key, 1.0, 1.0);
    std::sort(list_.begin(), list_.end(), [](const Path& x, const Path& y) { return x.weight < y.weight; });
    prefix_.assign(list_.size() + 1, 0.0L);
    for (size_t q = 0; q < list_.size(); ++q) prefix_[q + 1] = prefix_[q] + (long double)list_[q].count * list_[q].weight;
  }

  // Sum of count x weight over the completions F with past * F <= threshold.
  long double sum_below(double past, double threshold) const {
    auto end = std::partition_point(list_.begin(), list_.end(),
                                    [&](const Path& f) { return past * f.weight <= threshold; });
    return prefix_[size_t(end - list_.begin())];
  }

 private:
  void walk(int k, const uint8_t* key, double weight, double count) {
    if (k == pr_.cols - 1) {
      list_.push_back({weight * future_total(key, pr_.rows), count});
      return;
    }
    ColumnFiller filler(key, pr_.rows, pr_.col_totals[size_t(k)]);
    filler.run([&](const uint8_t* child, double term, double mult) {
      std::vector<uint8_t> copy(child, child + pr_.rows);
      walk(k + 1, copy.data(), weight * term, count * mult);
    });
  }

  const Problem& pr_;
  std::vector<Path> list_;
  std::vector<long double> prefix_;
};

}  // namespace

int fisher_exact(const int32_t* counts, int rows, int cols,
                 const std::function<bool()>& interrupted, double* p) {
  if (rows < 1 || cols < 1) return kFisherBadTable;
  std::vector<long> rsum(rows, 0), csum(cols, 0);
  long total = 0;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      int32_t n = counts[size_t(i) * cols + j];
      if (n < 0) return kFisherBadTable;
      rsum[i] += n;
      csum[j] += n;
      total += n;
    }
  if (total > kFisherMaxTotal) return kFisherTooLarge;

  // Only rows and columns with observations take part; the node keys run
  // over the smaller dimension.
  std::vector<int> live_rows, live_cols;
  for (int i = 0; i < rows; ++i)
    if (rsum[i] > 0) live_rows.push_back(i);
  for (int j = 0; j < cols; ++j)
    if (csum[j] > 0) live_cols.push_back(j);
  if (live_rows.size() < 2 || live_cols.size() < 2) {
    *p = 1.0;
    return kFisherOk;
  }
  const bool transpose = live_rows.size() > live_cols.size();
  const std::vector<int>& key_side = transpose ? live_cols : live_rows;
  const std::vector<int>& stage_side = transpose ? live_rows : live_cols;
  auto cell = [&](int key_index, int stage_index) -> int {
    int a = key_side[key_index], b = stage_side[stage_index];
    return transpose ? counts[size_t(b) * cols + a] : counts[size_t(a) * cols + b];
  };

  Problem pr;
  pr.rows = int(key_side.size());
  pr.cols = int(stage_side.size());
  const double* f = tables().fact;
  const double* lf = tables().log_fact;

  // Observed weight, one column multinomial at a time.
  double observed = 1.0;
  for (int j = 0; j < pr.cols; ++j) {
    int c = 0;
    double d = 1.0;
    for (int i = 0; i < pr.rows; ++i) {
      c += cell(i, j);
      d *= f[cell(i, j)];
    }
    observed *= f[c] / d;
  }
  const double threshold = observed * (1.0 + kFisherTieTolerance);

  for (int i = 0; i < pr.rows; ++i) pr.row_totals.push_back(int(transpose ? csum[key_side[i]] : rsum[key_side[i]]));
  for (int j = 0; j < pr.cols; ++j) pr.col_totals.push_back(int(transpose ? rsum[stage_side[j]] : csum[stage_side[j]]));
  std::sort(pr.row_totals.begin(), pr.row_totals.end(), std::greater<int>());
  // Large columns first: the early stages then branch little past the root
  // and the many small columns finish the tables near the end.
  std::sort(pr.col_totals.begin(), pr.col_totals.end(), std::greater<int>());
  pr.cols_up.resize(pr.cols + 1);
  pr.cols_down.resize(pr.cols + 1);
  pr.log_col_fact_sum.assign(pr.cols + 1, 0.0);
  for (int k = pr.cols - 1; k >= 0; --k) {
    pr.cols_down[k].assign(pr.col_totals.begin() + k, pr.col_totals.end());
    std::sort(pr.cols_down[k].begin(), pr.cols_down[k].end(), std::greater<int>());
    pr.cols_up[k].assign(pr.cols_down[k].rbegin(), pr.cols_down[k].rend());
    pr.log_col_fact_sum[k] = pr.log_col_fact_sum[k + 1] + lf[pr.col_totals[k]];
  }

  double all_weights = f[total];
  for (int r : pr.row_totals) all_weights /= f[r];

  const int R = pr.rows;
  std::vector<uint8_t> root(R);
  for (int i = 0; i < R; ++i) root[i] = uint8_t(pr.row_totals[i]);
  long double sum = 0.0L;
  long fillings = 0;  // work done, against the time bound

  // A node's bounds are found when it is first reached; a node of the last
  // stage has a single completion, so its bounds are exact.
  // Cheap bounds first: exact for the last two stages, relaxed before.
  auto node_bounds = [&](int k, const uint8_t* key) {
    Bounds b;
    b.whole = future_total(key, R);
    b.fmin = b.fmax = b.whole;
    b.refined = true;
    if (k == pr.cols - 1) return b;
    if (k == pr.cols - 2) {
      two_column_bounds(key, R, pr.col_totals[size_t(k)], pr.col_totals[size_t(k + 1)], &b);
      return b;
    }
    if (R < 3 || key[2] == 0) {
      two_row_bounds(pr, k, key, &b);
      return b;
    }
    future_bounds(pr, k, key, &b.fmin, &b.fmax);
    b.refined = false;
    return b;
  };
  // The tight upper bound, found once for a node whose relaxed bounds left
  // some path undecided.
  auto refine = [&](int k, const uint8_t* key, Bounds* b) {
    b->refined = true;
    fillings += long(R) * (pr.cols - k) * 8;  // its share of the time bound
    b->fmax = std::min(b->fmax, multiplier_fmax(pr, k, key));
  };
  Stage current(R);
  current.add_path(current.find_or_add(root.data()), 1.0, 1.0);
  current.set_bounds(0, node_bounds(0, root.data()));
  if (current.bounds(0).fmax <= threshold) {
    *p = 1.0;
    return kFisherOk;
  }

  // Every path held by a node of `current` is open: its node's bounds could
  // not decide it. Expanding a node decides each path's continuation at the
  // child from the child's bounds: since the paths are sorted by weight, the
  // ones counted whole form a prefix (added through prefix sums), the dropped
  // ones a suffix, and only the rest is carried into the next stage.
  std::vector<long double> prefix;
  std::vector<Path> sort_spare;
  Completions completions(pr);
  int polls = 0;
  bool too_hard = false;
  for (int k = 0; k + 1 < pr.cols && current.size() > 0; ++k) {
    Stage next(R, current.path_count());
    current.gather();
    for (int node = 0; node < current.size(); ++node) {
      if (++polls >= kPollEvery) {
        polls = 0;
        if (interrupted && interrupted()) return kFisherInterrupted;
      }
      std::span<Path> paths = current.paths(node);
      if (paths.empty()) continue;
      sort_by_weight(paths, sort_spare);
      prefix.assign(paths.size() + 1, 0.0L);
      for (size_t q = 0; q < paths.size(); ++q) prefix[q + 1] = prefix[q] + (long double)paths[q].count * paths[q].weight;
      const uint8_t* key = current.key(node);
      // Few completions: match every open path against all of them at once.
      if (completions.few(k, key, kFewCompletions)) {
        completions.collect(k, key);
        for (const Path& path : paths) sum += (long double)path.count * path.weight * completions.sum_below(path.weight, threshold);
        continue;
      }
      ColumnFiller filler(key, R, pr.col_totals[k]);
      bool stop = false;
      filler.run([&](const uint8_t* child, double term, double mult) {
        if (++fillings > kMaxFillings) {
          too_hard = true;
          filler.stop();
          return;
        }
        // A single node may have a great many fillings: poll among them too.
        if (++polls >= kPollEvery * 64) {
          polls = 0;
          if (interrupted && interrupted()) {
            stop = true;
            filler.stop();
            return;
          }
        }
        int to = next.find_or_add(child);
        if (!next.has_bounds(to)) next.set_bounds(to, node_bounds(k + 1, child));
        Bounds& b = next.bounds(to);
        // First path whose continuation may exceed the threshold, and first
        // whose continuation surely does.
        auto split = [&](std::span<Path>::iterator* counted_end, std::span<Path>::iterator* open_end) {
          *counted_end = std::partition_point(paths.begin(), paths.end(),
                                              [&](const Path& x) { return x.weight * term * b.fmax <= threshold; });
          *open_end = std::partition_point(*counted_end, paths.end(),
                                           [&](const Path& x) { return x.weight * term * b.fmin <= threshold; });
        };
        std::span<Path>::iterator counted_end, open_end;
        split(&counted_end, &open_end);
        if (counted_end != open_end && !b.refined) {
          refine(k + 1, child, &b);
          split(&counted_end, &open_end);
        }
        size_t counted = size_t(counted_end - paths.begin());
        sum += (long double)mult * term * b.whole * prefix[counted];
        Path* const run = paths.data() + (counted_end - paths.begin());
        next.add_continued(to, run, run + (open_end - counted_end), term, mult);
      });
      if (stop) return kFisherInterrupted;
      if (too_hard) return kFisherTooHard;
      if (next.path_count() > kMaxOpenPaths || next.size() > kMaxNodes) return kFisherTooHard;
    }
    current = std::move(next);
  }

  double prob = double(sum / all_weights);
  *p = prob > 1.0 ? 1.0 : prob;
  return kFisherOk;
}

}  // namespace korex
