// sort: ascending order of one or more variables by permuting the
// observation index. Ordered and reverse-ordered ranges are found in one
// pass; anything else is shuffled (so that the last-element pivot of the
// quicksort meets no ordered runs) and quicksorted. The order of ties is a
// consequence of exactly this sequence of exchanges, so it must not change.
//
// Numeric keys are sorted as a local array of (key bits, record) entries,
// which keeps every comparison and exchange in cache; the index is written
// back once. String keys, and values that compare unordered, take the same
// exchanges on the index itself, comparing the cells in place.
#include "korex/data/sort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "korex/commands.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

// Polls the interrupt flag at the first comparison and every 1024th after.
class InterruptPoll {
 public:
  explicit InterruptPoll(const Interp& in) : in_(in) {}
  bool operator()() { return (count_++ & 1023u) == 0 && in_.interrupted(); }

 private:
  const Interp& in_;
  unsigned count_ = 0;
};

// Compares observations by position. Numeric keys are read once per sort
// into tables indexed by record number, which stay valid while the index
// entries move; string cells are compared in place.
class CellOrder {
 public:
  CellOrder(Interp& in, const std::vector<int>& keys, int first, int last) : poll_(in), data_(in.data) {
    const uint32_t* index = data_.index_data();
    for (int v : keys) {
      Key key;
      key.is_string = data_.is_string(v);
      key.offset = data_.var(v).offset;
      key.width = type_width(data_.type(v));
      if (!key.is_string) {
        key.values.resize(size_t(data_.index_extent()));
        for (int i = first; i <= last; ++i) key.values[index[i - 1]] = data_.get_number(v, i);
      }
      keys_.push_back(std::move(key));
    }
  }

  // -1, 0 or 1 as the observation at a is lower than, equal to or higher
  // than the observation at b.
  int compare(int a, int b) {
    const uint32_t* index = data_.index_data();
    const unsigned ra = index[a - 1], rb = index[b - 1];
    for (const Key& key : keys_) {
      if (key.is_string) {
        int c = std::strncmp(reinterpret_cast<const char*>(data_.record(a) + key.offset),
                             reinterpret_cast<const char*>(data_.record(b) + key.offset), size_t(key.width));
        if (c != 0) return c < 0 ? -1 : 1;
      } else {
        double x = key.values[ra], y = key.values[rb];
        if (x < y) return -1;
        if (x > y) return 1;
      }
    }
    return 0;
  }

  // A value that compares unordered is equal to everything: equality then
  // does not carry over from one pair to the next.
  static constexpr bool kTransitive = false;
  bool interrupted() { return poll_(); }
  void swap(int a, int b) { data_.swap_observations(a, b); }
  void reverse(int a, int b) { std::reverse(data_.index_data() + (a - 1), data_.index_data() + b); }
  void finish() {}

 private:
  struct Key {
    bool is_string = false;
    int offset = 0;
    int width = 0;
    std::vector<double> values;  // by record number
  };
  InterruptPoll poll_;
  DataSet& data_;
  std::vector<Key> keys_;
};

// The bits of a double as an unsigned number in the same order as the
// value (both zeros map to one key).
uint64_t ordered_bits(double x) {
  if (x == 0) x = 0;
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return (b >> 63) ? ~b : b | (uint64_t(1) << 63);
}

constexpr int kMaxKeyedKeys = 4;

// The range as a local array of entries, one a position, each carrying its
// record number: the exchanges move entries, and the index is written back
// once (also after an interruption). Entry gives compare(x, y) and record().
template <class Entry>
class EntryOrder {
 public:
  static constexpr bool kTransitive = true;
  EntryOrder(Interp& in, std::vector<Entry>&& entries, int first)
      : poll_(in), data_(in.data), first_(first), entries_(std::move(entries)) {}

  int compare(int a, int b) const { return Entry::compare(at(a), at(b)); }
  bool interrupted() { return poll_(); }
  void swap(int a, int b) { std::swap(entries_[size_t(a - first_)], entries_[size_t(b - first_)]); }
  void reverse(int a, int b) {
    std::reverse(entries_.begin() + (a - first_), entries_.begin() + (b - first_ + 1));
  }
  void finish() {
    uint32_t* index = data_.index_data() + (first_ - 1);
    for (size_t p = 0; p < entries_.size(); ++p) index[p] = entries_[p].record();
  }

 private:
  const Entry& at(int position) const { return entries_[size_t(position - first_)]; }
  InterruptPoll poll_;
  DataSet& data_;
  int first_;
  std::vector<Entry> entries_;
};

// Up to kMaxKeyedKeys numeric keys whose values are all ordered: the bits
// of each key and the record.
template <int W>
struct KeyedEntry {
  uint64_t key[W];
  uint32_t record_number;
  uint32_t record() const { return record_number; }
  static int compare(const KeyedEntry& x, const KeyedEntry& y) {
    for (int k = 0; k < W; ++k) {
      if (x.key[k] != y.key[k]) return x.key[k] < y.key[k] ? -1 : 1;
    }
    return 0;
  }
};

// Keys of whole numbers (and the missing value) over small ranges, packed
// into one number in the order of the keys, with the record in its lowest
// R bits: 16 while record numbers fit (the keys then get 48 bits), else 32.
template <int R>
struct PackedEntry {
  uint64_t bits;
  uint32_t record() const { return uint32_t(bits & ((uint64_t(1) << R) - 1)); }
  static int compare(const PackedEntry& x, const PackedEntry& y) {
    const uint64_t a = x.bits >> R, b = y.bits >> R;
    return a < b ? -1 : a > b ? 1 : 0;
  }
};

template <int W>
std::vector<KeyedEntry<W>> keyed_entries(const DataSet& data, const std::vector<std::vector<double>>& values,
                                         int first) {
  std::vector<KeyedEntry<W>> entries(values[0].size());
  const uint32_t* index = data.observation_index() + (first - 1);
  for (size_t p = 0; p < entries.size(); ++p) {
    for (int k = 0; k < W; ++k) entries[p].key[k] = ordered_bits(values[size_t(k)][p]);
    entries[p].record_number = index[p];
  }
  return entries;
}

constexpr int kInterrupted = 1;

// Partitions lo..hi around the observation at hi, then sorts the smaller
// part first. The larger part is handled by the loop instead of a second
// call, which keeps the depth logarithmic without changing the exchanges.
//
// On a range of equal keys the partition exchanges the pairs from both ends
// inwards (reversing all but the pivot) and then puts the pivot in the
// middle; permute_equal makes exactly those exchanges without comparing.
template <class Order>
void permute_equal(Order& order, int lo, int hi) {
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    order.reverse(lo, hi - 1);
    order.swap(mid, hi);
    if (mid - lo < hi - mid) {
      permute_equal(order, lo, mid - 1);
      lo = mid + 1;
    } else {
      permute_equal(order, mid + 1, hi);
      hi = mid - 1;
    }
  }
}

template <class Order>
int quicksort(Order& order, int lo, int hi) {
  while (lo < hi) {
    int i = lo - 1, j = hi;
    bool all_equal = true;  // every key compared equal to the pivot's
    while (i < j) {
      int c;
      do {
        ++i;
        if (order.interrupted()) return kInterrupted;
        c = order.compare(i, hi);
        if (c != 0) all_equal = false;
      } while (c < 0);
      for (;;) {
        --j;
        if (j <= i) break;
        if (order.interrupted()) return kInterrupted;
        c = order.compare(j, hi);
        if (c != 0) all_equal = false;
        if (c <= 0) break;
      }
      if (i < j) order.swap(i, j);
    }
    order.swap(i, hi);
    // Both parts hold only keys equal to the pivot's (when equality is
    // transitive for this order).
    if (all_equal && Order::kTransitive) {
      permute_equal(order, lo, i - 1);
      permute_equal(order, i + 1, hi);
      return 0;
    }
    if (i - lo < hi - i) {
      int rc = quicksort(order, lo, i - 1);
      if (rc != 0) return rc;
      lo = i + 1;
    } else {
      int rc = quicksort(order, i + 1, hi);
      if (rc != 0) return rc;
      hi = i - 1;
    }
  }
  return 0;
}

template <class Order>
void shuffle(Order& order, uint32_t& state, int first, int last) {
  const int n = last - first + 1;
  for (int k = 0; k < n; ++k) {
    int a = next_shuffle_position(state, first, n);
    int b = next_shuffle_position(state, first, n);
    order.swap(a, b);
  }
}

// Orders the range; returns 0 or kInterrupted. `mixed` tells whether two
// unequal neighbours were found (the sort list must then be emptied).
template <class Order>
int order_range(Interp& in, Order& order, int first, int last, bool& mixed) {
  mixed = false;
  int direction = 0, p = first;
  for (; p < last; ++p) {
    if (order.interrupted()) return kInterrupted;
    direction = order.compare(p, p + 1);
    if (direction != 0) break;
  }
  if (direction == 0) return 0;  // all equal: in order already
  mixed = true;
  in.data.sort_list.clear();
  bool monotone = true;
  for (int q = p + 1; q < last && monotone; ++q) {
    if (order.interrupted()) return kInterrupted;
    int c = order.compare(q, q + 1);
    monotone = c == 0 || c == direction;
  }
  if (monotone && direction < 0) return 0;
  if (monotone) {
    for (int j = 0; j < (last - first + 1) / 2; ++j) order.swap(first + j, last - j);
    return 0;
  }
  shuffle(order, in.sort_shuffle, first, last);
  return quicksort(order, first, last);
}

// Packs the keys when every value is a whole number or missing and the
// product of the ranges fits in 64 - R bits; false otherwise.
template <int R>
bool pack_keys(const DataSet& data, const std::vector<std::vector<double>>& values, int first,
               std::vector<PackedEntry<R>>& packed) {
  constexpr double kLimit = 1e12;
  const size_t n = values[0].size();
  std::vector<double> low(values.size()), span(values.size());
  double product = 1;
  for (size_t k = 0; k < values.size(); ++k) {
    double lo = kLimit, hi = -kLimit;
    bool missing = false;
    for (double x : values[k]) {
      if (is_missing(x)) {
        missing = true;
        continue;
      }
      if (!(x > -kLimit && x < kLimit) || x != std::floor(x)) return false;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    if (lo > hi) lo = hi = 0;  // all missing
    low[k] = lo;
    span[k] = hi - lo + 1 + (missing ? 1 : 0);  // the missing value ranks last
    product *= span[k];
    if (product >= double(uint64_t(1) << (64 - R))) return false;
  }
  packed.resize(n);
  const uint32_t* index = data.observation_index() + (first - 1);
  for (size_t p = 0; p < n; ++p) {
    uint64_t key = 0;
    for (size_t k = 0; k < values.size(); ++k) {
      const double x = values[k][p];
      const double rank = is_missing(x) ? span[k] - 1 : x - low[k];
      key = key * uint64_t(span[k]) + uint64_t(rank);
    }
    packed[p] = PackedEntry<R>{key << R | index[p]};
  }
  return true;
}

template <class Order>
int run_order(Interp& in, Order& order, int first, int last, bool& mixed) {
  int rc = order_range(in, order, first, last, mixed);
  order.finish();
  return rc;
}

// The values of the numeric keys over the range, or false when a key is a
// string, holds an unordered value or there are too many keys.
bool keyed_values(const DataSet& data, const std::vector<int>& keys, int first, int last,
                  std::vector<std::vector<double>>& values) {
  if (keys.empty() || keys.size() > size_t(kMaxKeyedKeys)) return false;
  for (int v : keys)
    if (data.is_string(v)) return false;
  const int n = last - first + 1;
  values.assign(keys.size(), std::vector<double>(size_t(n)));
  for (size_t k = 0; k < keys.size(); ++k) {
    double* x = values[k].data();
    data.get_numbers(keys[k], first, n, x);
    for (int p = 0; p < n; ++p)
      if (x[p] != x[p]) return false;
  }
  return true;
}

int order_observations(Interp& in, const std::vector<int>& keys, int first, int last, bool& mixed) {
  std::vector<std::vector<double>> values;
  if (keyed_values(in.data, keys, first, last, values)) {
    if (in.data.index_extent() <= 1 << 16) {
      std::vector<PackedEntry<16>> packed;
      if (pack_keys(in.data, values, first, packed)) {
        EntryOrder<PackedEntry<16>> order(in, std::move(packed), first);
        return run_order(in, order, first, last, mixed);
      }
    } else {
      std::vector<PackedEntry<32>> packed;
      if (pack_keys(in.data, values, first, packed)) {
        EntryOrder<PackedEntry<32>> order(in, std::move(packed), first);
        return run_order(in, order, first, last, mixed);
      }
    }
    switch (keys.size()) {
      case 1: {
        EntryOrder<KeyedEntry<1>> order(in, keyed_entries<1>(in.data, values, first), first);
        return run_order(in, order, first, last, mixed);
      }
      case 2: {
        EntryOrder<KeyedEntry<2>> order(in, keyed_entries<2>(in.data, values, first), first);
        return run_order(in, order, first, last, mixed);
      }
      case 3: {
        EntryOrder<KeyedEntry<3>> order(in, keyed_entries<3>(in.data, values, first), first);
        return run_order(in, order, first, last, mixed);
      }
      default: {
        EntryOrder<KeyedEntry<kMaxKeyedKeys>> order(in, keyed_entries<kMaxKeyedKeys>(in.data, values, first),
                                                    first);
        return run_order(in, order, first, last, mixed);
      }
    }
  }
  CellOrder order(in, keys, first, last);
  return run_order(in, order, first, last, mixed);
}

}  // namespace

int sort_observations(Interp& in, const std::vector<int>& keys, int first, int last) {
  DataSet& data = in.data;
  bool mixed = false;
  if (first < last) {
    if (order_observations(in, keys, first, last, mixed) != 0) {
      data.sort_list.clear();
      return report_error(in, kErrBreak);
    }
  }
  if (first == 1 && last == data.N) data.sort_list.assign(keys.begin(), keys.end());
  return 0;
}

int cmd_sort(Interp& in, int /*arg*/) {
  in.decl.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly;
  in.decl.varlist = Allow::kRequired;
  in.decl.in = SyntaxDeclaration::InRule::kOptional;
  in.decl.if_rule = SyntaxDeclaration::IfRule::kNo;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  return sort_observations(in, in.parse.varlist, in.parse.first, in.parse.last);
}

}  // namespace korex
