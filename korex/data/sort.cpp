// sort: ascending order of one or more variables by permuting the
// observation index. Ordered and reverse-ordered ranges are found in one
// pass; anything else is shuffled (so that the last-element pivot of the
// quicksort meets no ordered runs) and quicksorted. The order of ties is a
// consequence of exactly this sequence of exchanges, so it must not change.
//
// Numeric keys are sorted as a local array of (key bits, record) entries,
// which keeps every comparison and exchange in cache; the index is written
// back once, after the whole sort (an interruption leaves it as it was).
// The partitions classify blocks of entries without branches and then make
// the partition's own exchanges pair by pair; the two parts after a
// partition are independent, so large ranges spread them over threads with
// the same result. String keys, and values that compare unordered, take
// the same exchanges on the index itself, comparing the cells in place.
#include "korex/data/sort.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "korex/commands.h"
#include "korex/data/segments.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "platform/interrupt.h"
#include "platform/memory.h"

namespace korex {

namespace {

constexpr int kInterrupted = 1;

// Polls the interrupt flag at the first call and again once `period` units
// of work have passed. The thread of the command polls through the
// interpreter (which also shows the progress of a long command); helper
// threads read the flag itself.
class InterruptPoll {
 public:
  InterruptPoll(const Interp* in, unsigned period) : in_(in), period_(period) {}
  bool operator()(unsigned work = 1) {
    if (due_ > work) {
      due_ -= work;
      return false;
    }
    due_ = period_;
    return in_ ? in_->interrupted() : platform::interrupt_requested();
  }

 private:
  const Interp* in_;
  unsigned period_;
  unsigned due_ = 0;
};

// Comparisons between polls in place, entries partitioned between polls.
constexpr unsigned kCellPollPeriod = 1024;
constexpr unsigned kEntryPollPeriod = 1u << 16;

// ---------------------------------------------------------------------------
// Cells compared in place: string keys, more keys than the entries hold, or
// a value that compares unordered.

// Compares observations by position. Numeric keys are read once per sort
// into tables indexed by record number, which stay valid while the index
// entries move; string cells are compared in place.
class CellOrder {
 public:
  CellOrder(Interp& in, const std::vector<int>& keys, int first, int last) : poll_(&in, kCellPollPeriod), data_(in.data) {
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

  bool interrupted() { return poll_(); }
  void swap(int a, int b) { data_.swap_observations(a, b); }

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

// Partitions lo..hi around the observation at hi, then sorts the smaller
// part first; the larger part is handled by the loop instead of a second
// call, which keeps the depth logarithmic without changing the exchanges.
int quicksort_cells(CellOrder& order, int lo, int hi) {
  while (lo < hi) {
    int i = lo - 1, j = hi;
    while (i < j) {
      int c;
      do {
        ++i;
        if (order.interrupted()) return kInterrupted;
        c = order.compare(i, hi);
      } while (c < 0);
      for (;;) {
        --j;
        if (j <= i) break;
        if (order.interrupted()) return kInterrupted;
        if (order.compare(j, hi) <= 0) break;
      }
      if (i < j) order.swap(i, j);
    }
    order.swap(i, hi);
    if (i - lo < hi - i) {
      int rc = quicksort_cells(order, lo, i - 1);
      if (rc != 0) return rc;
      lo = i + 1;
    } else {
      int rc = quicksort_cells(order, i + 1, hi);
      if (rc != 0) return rc;
      hi = i - 1;
    }
  }
  return 0;
}

// Orders the range; returns 0 or kInterrupted. `mixed` tells whether two
// unequal neighbours were found (the sort list must then be emptied).
int order_cells(Interp& in, CellOrder& order, int first, int last, bool& mixed) {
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
  const int n = last - first + 1;
  for (int k = 0; k < n; ++k) {
    int a = next_shuffle_position(in.sort_shuffle, first, n);
    int b = next_shuffle_position(in.sort_shuffle, first, n);
    order.swap(a, b);
  }
  return quicksort_cells(order, first, last);
}

// ---------------------------------------------------------------------------
// Entries: the keys of a position as ordered bits, with its record number.

// The bits of a double as an unsigned number in the same order as the
// value (both zeros map to one key).
uint64_t ordered_bits(double x) {
  if (x == 0) x = 0;
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return (b >> 63) ? ~b : b | (uint64_t(1) << 63);
}

constexpr int kMaxKeyedKeys = 4;

// Up to kMaxKeyedKeys numeric keys whose values are all ordered: the bits
// of each key and the record.
template <int W>
struct KeyedEntry {
  uint64_t key[W];
  uint32_t record_number;
  uint32_t record() const { return record_number; }
  static bool less(const KeyedEntry& x, const KeyedEntry& y) {
    for (int k = 0; k < W - 1; ++k)
      if (x.key[k] != y.key[k]) return x.key[k] < y.key[k];
    return x.key[W - 1] < y.key[W - 1];
  }
  // Comparisons with one entry, as a partition makes them.
  struct Pivot {
    KeyedEntry p;
    explicit Pivot(const KeyedEntry& entry) : p(entry) {}
    bool below(const KeyedEntry& x) const { return less(x, p); }
    bool above(const KeyedEntry& x) const { return less(p, x); }
  };
};

// Keys of whole numbers (and the missing value) over small ranges, packed
// into one number in the order of the keys, with the record in its lowest
// R bits: 16 while record numbers fit (the keys then get 48 bits), else 32.
template <int R>
struct PackedEntry {
  uint64_t bits;
  uint32_t record() const { return uint32_t(bits & ((uint64_t(1) << R) - 1)); }
  static bool less(const PackedEntry& x, const PackedEntry& y) { return (x.bits >> R) < (y.bits >> R); }
  // The keys lower and higher than the pivot's are the numbers below its
  // key with the lowest record and above it with the highest.
  struct Pivot {
    uint64_t low, high;
    explicit Pivot(const PackedEntry& entry)
        : low(entry.bits & ~kRecordBits), high(entry.bits | kRecordBits) {}
    bool below(const PackedEntry& x) const { return x.bits < low; }
    bool above(const PackedEntry& x) const { return x.bits > high; }
  };
  static constexpr uint64_t kRecordBits = (uint64_t(1) << R) - 1;
};

template <class Entry>
int compare_entries(const Entry& x, const Entry& y) {
  return Entry::less(x, y) ? -1 : Entry::less(y, x) ? 1 : 0;
}

// Memory for the entries of short ranges, kept from one sort to the next:
// fresh pages cost a fault each, as much as sorting their entries.
constexpr size_t kKeptBytes = size_t(2) << 20;

struct KeptEntryMemory {
  platform::LargeBlock block;
  bool in_use = false;
};

KeptEntryMemory& kept_entry_memory() {
  static KeptEntryMemory kept;
  return kept;
}

// The entries of a sort. Long ranges get memory that costs nothing until
// the builders touch it, from all their threads (in ordinary pages: the
// system's search for huge ones costs more than the faults they save).
template <class Entry>
class Entries {
 public:
  Entries() = default;
  Entries(const Entries&) = delete;
  Entries& operator=(const Entries&) = delete;
  ~Entries() {
    if (kept_) kept_entry_memory().in_use = false;
  }

  bool allocate(int n) {
    const size_t bytes = size_t(n) * sizeof(Entry);
    KeptEntryMemory& kept = kept_entry_memory();
    if (bytes <= kKeptBytes && !kept.in_use) {
      if (!kept.block) kept.block = platform::allocate_large_block(kKeptBytes, false);
      if (kept.block) {
        kept.in_use = kept_ = true;
        data_ = kept.block.get();
        n_ = n;
        return true;
      }
    }
    block_ = platform::allocate_large_block(bytes, false);
    data_ = block_.get();
    n_ = block_ ? n : 0;
    return bool(block_);
  }
  Entry* data() { return reinterpret_cast<Entry*>(data_); }
  const Entry* data() const { return reinterpret_cast<const Entry*>(data_); }
  int size() const { return n_; }

 private:
  platform::LargeBlock block_;
  unsigned char* data_ = nullptr;
  bool kept_ = false;
  int n_ = 0;
};

// What one pass over the key values found, key by key.
struct KeyFacts {
  bool unordered = false;  // a value that compares unordered
  bool whole = true;       // every value a whole number in range, or missing
  bool missing = false;
  double low = 0, high = 0;  // of the numbers other than the missing value (low > high: none)
};

constexpr double kPackLimit = 1e12;

void merge_facts(KeyFacts& into, const KeyFacts& f) {
  into.unordered |= f.unordered;
  into.whole &= f.whole;
  into.missing |= f.missing;
  into.low = std::min(into.low, f.low);
  into.high = std::max(into.high, f.high);
}

// `integral`: the values come from cells of a whole-number type, so each is
// a whole number well inside the packing range, or missing.
KeyFacts facts_of(const double* x, int count, bool integral) {
  KeyFacts f;
  double low = kPackLimit, high = -kPackLimit;
  bool missing = false;
  if (integral) {
    for (int p = 0; p < count; ++p) {
      const bool m = is_missing(x[p]);
      missing |= m;
      const double lv = m ? kPackLimit : x[p], hv = m ? -kPackLimit : x[p];
      low = lv < low ? lv : low;
      high = hv > high ? hv : high;
    }
  } else {
    bool whole = true, unordered = false;
    for (int p = 0; p < count; ++p) {
      const double v = x[p];
      unordered |= v != v;
      const bool m = is_missing(v);
      missing |= m;
      const bool in_range = v > -kPackLimit && v < kPackLimit;
      const double c = in_range ? v : 0;
      whole &= m || (in_range && double(int64_t(c)) == c);
      low = m ? low : std::min(low, v);
      high = m ? high : std::max(high, v);
    }
    f.whole = whole && !unordered;
    f.unordered = unordered;
  }
  f.low = low;
  f.high = high;
  f.missing = missing;
  return f;
}

// The key values of positions 0..n-1 of the range, read in one pass over
// the records for all keys. A range of one segment is read once into a
// table kept from one sort to the next (its pages are touched only the
// first time); longer ones are read segment by segment on all cores, in
// short pieces that stay in cache, once for each pass over them.
class KeyColumns {
 public:
  KeyColumns(const DataSet& data, const std::vector<int>& keys, int first, int n)
      : data_(data), keys_(keys), first_(first), n_(n) {
    for (size_t k = 0; k < keys.size(); ++k) {
      types_[k] = data.type(keys[k]);
      offsets_[k] = data.var(keys[k]).offset;
    }
    if (n <= kSegmentObservations) {
      static std::vector<double> kept;
      kept.resize(size_t(n) * keys.size());
      kept_ = kept.data();
      double* out[kMaxKeyedKeys];
      for (size_t k = 0; k < keys.size(); ++k) out[k] = kept_ + size_t(n) * k;
      read_rows(0, n, out);
    }
  }
  size_t size() const { return keys_.size(); }
  uint8_t type(size_t k) const { return types_[k]; }
  bool integral(size_t k) const { return type(k) == kTypeByte || type(k) == kTypeInt || type(k) == kTypeLong; }
  int count() const { return n_; }
  const uint32_t* records() const { return data_.observation_index() + (first_ - 1); }

  // Calls work(segment, from, to, values) for each piece of each segment
  // (the pieces of a segment in order, on one thread), where values(k)
  // gives the values of key k over from..to.
  template <class Work>
  void each_piece(Work work) const {
    if (kept_) {
      auto values = [&](size_t k) -> const double* { return kept_ + size_t(n_) * k; };
      work(0, 0, n_ - 1, values);
      return;
    }
    auto one = [&](int s, int from, int to) {
      double buffer[kMaxKeyedKeys][kPiece];
      double* out[kMaxKeyedKeys];
      for (size_t k = 0; k < keys_.size(); ++k) out[k] = buffer[k];
      for (int p = from; p <= to; p += kPiece) {
        const int count = std::min(to, p + kPiece - 1) - p + 1;
        read_rows(p, count, out);
        auto values = [&](size_t k) -> const double* { return buffer[k]; };
        work(s, p, p + count - 1, values);
      }
    };
    for_each_segment(0, n_ - 1, one);
  }

 private:
  static constexpr int kPiece = 1024;

  // The cells of every key for positions from..from+count-1 into out[k].
  void read_rows(int from, int count, double* const* out) const {
    const int obs = first_ + from;
    for (int t = 0; t < count && t < kPrefetchAhead; ++t) __builtin_prefetch(data_.record(obs + t));
    for (int t = 0; t < count; ++t) {
      if (t + kPrefetchAhead < count) __builtin_prefetch(data_.record(obs + t + kPrefetchAhead));
      const uint8_t* r = data_.record(obs + t);
      for (size_t k = 0; k < keys_.size(); ++k) out[k][t] = cell_number(types_[k], r + offsets_[k]);
    }
  }

  const DataSet& data_;
  const std::vector<int>& keys_;
  int first_, n_;
  uint8_t types_[kMaxKeyedKeys] = {};
  int offsets_[kMaxKeyedKeys] = {};
  double* kept_ = nullptr;
};

// The facts of every key; `also(from, count, k, values)` sees each key's
// values as they are read.
template <class Also>
bool read_key_facts(const KeyColumns& columns, std::vector<KeyFacts>& facts, Also also) {
  const size_t keys = columns.size();
  const int segments = segment_count(0, columns.count() - 1);
  KeyFacts none;
  none.low = kPackLimit;
  none.high = -kPackLimit;
  std::vector<KeyFacts> found(size_t(segments) * keys, none);
  std::atomic<bool> stop{false};
  columns.each_piece([&](int s, int from, int to, auto& values) {
    if (stop) return;
    for (size_t k = 0; k < keys; ++k) {
      const double* x = values(k);
      merge_facts(found[size_t(s) * keys + k], facts_of(x, to - from + 1, columns.integral(k)));
      also(from, to - from + 1, k, x);
    }
    if (platform::interrupt_requested()) stop = true;
  });
  if (stop) return false;
  facts.assign(found.begin(), found.begin() + long(keys));
  for (int s = 1; s < segments; ++s)
    for (size_t k = 0; k < keys; ++k) merge_facts(facts[k], found[size_t(s) * keys + k]);
  return true;
}

bool read_key_facts(const KeyColumns& columns, std::vector<KeyFacts>& facts) {
  return read_key_facts(columns, facts, [](int, int, size_t, const double*) {});
}

bool ordered_keys(const std::vector<KeyFacts>& facts) {
  for (const KeyFacts& f : facts)
    if (f.unordered) return false;
  return true;
}

// The facts every column of whole-number cells has without reading it: any
// value of its type, and the missing value. False for other types.
bool type_facts(const KeyColumns& columns, std::vector<KeyFacts>& facts) {
  facts.assign(columns.size(), KeyFacts{});
  for (size_t k = 0; k < columns.size(); ++k) {
    KeyFacts& f = facts[k];
    f.missing = true;
    switch (columns.type(k)) {
      case kTypeByte: f.low = -128, f.high = kByteMissing - 1; break;
      case kTypeInt: f.low = -32768, f.high = kIntMissing - 1; break;
      case kTypeLong: f.low = -2147483648.0, f.high = kLongMissing - 1; break;
      default: return false;
    }
  }
  return true;
}

template <int W>
void build_keyed(const KeyColumns& columns, Entries<KeyedEntry<W>>& entries) {
  const uint32_t* index = columns.records();
  columns.each_piece([&](int, int from, int to, auto& values) {
    const int count = to - from + 1;
    KeyedEntry<W>* e = entries.data() + from;
    for (int k = 0; k < W; ++k) {
      const double* x = values(size_t(k));
      for (int p = 0; p < count; ++p) e[p].key[k] = ordered_bits(x[p]);
    }
    for (int p = 0; p < count; ++p) e[p].record_number = index[from + p];
  });
}

// How keys of whole numbers (or missing) pack into 64 - R bits: the lowest
// value and the number of ranks of each key (the missing value ranks
// last); false when the product of the ranks does not fit.
template <int R>
bool packing(const std::vector<KeyFacts>& facts, std::vector<double>& low, std::vector<double>& span) {
  low.assign(facts.size(), 0);
  span.assign(facts.size(), 0);
  double product = 1;
  for (size_t k = 0; k < facts.size(); ++k) {
    if (!facts[k].whole) return false;
    double lo = facts[k].low, hi = facts[k].high;
    if (lo > hi) lo = hi = 0;  // all missing
    low[k] = lo;
    span[k] = hi - lo + 1 + (facts[k].missing ? 1 : 0);
    product *= span[k];
    if (product >= double(uint64_t(1) << (64 - R))) return false;
  }
  return true;
}

template <int R>
void build_packed(const KeyColumns& columns, const std::vector<double>& low, const std::vector<double>& span,
                  Entries<PackedEntry<R>>& entries) {
  const uint32_t* index = columns.records();
  columns.each_piece([&](int, int from, int to, auto& values) {
    const int count = to - from + 1;
    PackedEntry<R>* e = entries.data() + from;
    for (int p = 0; p < count; ++p) e[p].bits = 0;
    for (size_t k = 0; k < columns.size(); ++k) {
      const double* x = values(k);
      const uint64_t s = uint64_t(span[k]);
      const double lo = low[k], last_rank = span[k] - 1;
      for (int p = 0; p < count; ++p) {
        const double rank = is_missing(x[p]) ? last_rank : x[p] - lo;
        e[p].bits = e[p].bits * s + uint64_t(int64_t(rank));  // rank < 2^48
      }
    }
    for (int p = 0; p < count; ++p) e[p].bits = e[p].bits << R | index[from + p];
  });
}

// ---------------------------------------------------------------------------
// Sorting entries. Positions are 0-based offsets into the local array.

// Entries classified per block of a partition.
constexpr int kBlock = 128;
// Ranges at least this long are handed to other threads.
constexpr int kTaskEntries = 1 << 15;

// Partitions lo..hi (lo < hi) around the entry at hi with exactly the
// exchanges of the scan: i moves up to an entry not lower than the pivot,
// j down to one not higher, and the two are exchanged while i < j. That
// pairs the k-th such entry from the left with the k-th from the right for
// as long as the first lies below the second, and then puts the pivot at
// the nearer of the next entry from the left and the last one exchanged on
// the right. So entries are classified without branches, first in blocks
// far apart, whose pairs are exchanged, then the few left between.
// Returns the pivot's final position; `differs` tells whether any key
// differed from the pivot's.
template <class Entry>
int partition(Entry* e, int lo, int hi, bool& differs) {
  const typename Entry::Pivot pivot(e[hi]);
  int i = lo - 1, j = hi;         // the last pair exchanged
  int left = lo, right = hi - 1;  // not yet classified
  // Stoppers by their offset in the block last classified on each side.
  uint8_t loff[kBlock], roff[kBlock];
  size_t ln = 0, lt = 0, rn = 0, rt = 0;
  const Entry* lblock = e;
  const Entry* rblock = e;
  int lbase = 0, rbase = 0;
  bool d = false;
  for (;;) {
    if (lt == ln) {
      if (right - left + 1 < kBlock) break;
      ln = lt = 0;
      lbase = left;
      lblock = e + left;
      if (d) {
        for (int t = 0; t < kBlock; ++t) {
          loff[ln] = uint8_t(t);
          ln += !pivot.below(lblock[t]);
        }
      } else {
        for (int t = 0; t < kBlock; ++t) {
          const bool below = pivot.below(lblock[t]), above = pivot.above(lblock[t]);
          loff[ln] = uint8_t(t);
          ln += !below;
          d |= below | above;
        }
      }
      left += kBlock;
    }
    if (rt == rn) {
      if (right - left + 1 < kBlock) break;
      rn = rt = 0;
      rbase = right;
      rblock = e + right;  // offsets count downwards from here
      if (d) {
        for (int t = 0; t < kBlock; ++t) {
          roff[rn] = uint8_t(t);
          rn += !pivot.above(rblock[-t]);
        }
      } else {
        for (int t = 0; t < kBlock; ++t) {
          const bool below = pivot.below(rblock[-t]), above = pivot.above(rblock[-t]);
          roff[rn] = uint8_t(t);
          rn += !above;
          d |= below | above;
        }
      }
      right -= kBlock;
    }
    const size_t m = std::min(ln - lt, rn - rt);
    if (m > 0) {
      Entry* lb = e + lbase;
      Entry* rb = e + rbase;
      for (size_t t = 0; t < m; ++t) std::swap(lb[loff[lt + t]], rb[-int(roff[rt + t])]);
      i = lbase + loff[lt + m - 1];
      j = rbase - roff[rt + m - 1];
      lt += m;
      rt += m;
    }
  }
  // Everything strictly between i and j is as it was. Past the last block
  // classified on each side lie only entries that stop no scan of theirs
  // (all were paired up to i and j), so only the window from that block
  // on the left to that block on the right can still pair; beyond the
  // right block the first entry stops the scan from the left, and j does.
  const int from = std::max(i + 1, left - kBlock), to = std::min(j - 1, right + kBlock);
  int up[3 * kBlock + 1], down[3 * kBlock];
  int nu = 0, nd = 0;
  for (int p = from; p <= to; ++p) {
    const bool below = pivot.below(e[p]), above = pivot.above(e[p]);
    up[nu] = p;
    nu += !below;
    d |= below | above;
  }
  up[nu] = to + 1;
  for (int p = to; p >= from; --p) {
    down[nd] = p;
    nd += !pivot.above(e[p]);
  }
  int k = 0;
  while (k < nu && k < nd && up[k] < down[k]) {
    std::swap(e[up[k]], e[down[k]]);
    ++k;
  }
  const int at = std::min(up[k], k > 0 ? down[k - 1] : j);
  std::swap(e[at], e[hi]);
  differs = d;
  return at;
}

// Ranges at least this long are partitioned by all threads together.
constexpr int kSharedPartition = 1 << 21;

// Calls work(c) for c = 0..count-1 on all cores; each c is independent.
template <class Work>
void for_each_chunk(int count, int threads, Work work) {
  threads = std::max(1, std::min(count, threads));
  std::atomic<int> next{0};
  auto run = [&] {
    for (int c; (c = next++) < count;) work(c);
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(run);
  run();
  for (std::thread& th : pool) th.join();
}

// The entries of lo..hi-1 that stop each scan of a partition, as bits of
// 64-bit words (one bit a position from lo), with their counts by chunk of
// 2^16 positions: the k-th entry from the left and from the right are
// found from them without reading entries that may be moving.
class StopperBits {
 public:
  static constexpr int kChunkBits = 16;
  static constexpr int kChunkWords = 1 << (kChunkBits - 6);

  StopperBits(int lo, int count)
      : lo_(lo),
        words_((count + 63) / 64),
        chunks_((count + (1 << kChunkBits) - 1) >> kChunkBits),
        up_(size_t(words_)),
        down_(size_t(words_)),
        up_count_(size_t(chunks_)),
        down_count_(size_t(chunks_)),
        up_before_(size_t(chunks_)),
        down_after_(size_t(chunks_)) {}

  int chunks() const { return chunks_; }
  int chunk_words(int c) const { return std::min(kChunkWords, words_ - c * kChunkWords); }
  uint64_t* up_words(int c) { return up_.data() + size_t(c) * kChunkWords; }
  uint64_t* down_words(int c) { return down_.data() + size_t(c) * kChunkWords; }
  void set_counts(int c, int up, int down) {
    up_count_[size_t(c)] = up;
    down_count_[size_t(c)] = down;
  }
  void finish_counts() {
    long sum = 0;
    for (int c = 0; c < chunks_; ++c) {
      up_before_[size_t(c)] = int(sum);
      sum += up_count_[size_t(c)];
    }
    ups_ = int(sum);
    sum = 0;
    for (int c = chunks_ - 1; c >= 0; --c) {
      down_after_[size_t(c)] = int(sum);
      sum += down_count_[size_t(c)];
    }
    downs_ = int(sum);
  }
  int ups() const { return ups_; }
  int downs() const { return downs_; }
  int up_before(int c) const { return up_before_[size_t(c)]; }
  int up_count(int c) const { return up_count_[size_t(c)]; }

  // The position of the k-th (from 1) stopper of the scan from the left.
  int up(int k) const {
    int c = int(std::upper_bound(up_before_.begin(), up_before_.end(), k - 1) - up_before_.begin()) - 1;
    int r = k - up_before_[size_t(c)];
    for (int w = c * kChunkWords;; ++w) {
      uint64_t bits = up_[size_t(w)];
      const int n = __builtin_popcountll(bits);
      if (r <= n) {
        while (--r > 0) bits &= bits - 1;
        return lo_ + w * 64 + __builtin_ctzll(bits);
      }
      r -= n;
    }
  }
  // The word and bit of the k-th (from 1) stopper of the scan from the right.
  void down_at(int k, int& word, int& bit) const {
    int c = chunks_ - 1;
    while (down_after_[size_t(c)] >= k) --c;
    int r = k - down_after_[size_t(c)];
    for (int w = std::min(words_, (c + 1) * kChunkWords) - 1;; --w) {
      uint64_t bits = down_[size_t(w)];
      const int n = __builtin_popcountll(bits);
      if (r <= n) {
        int b = 63 - __builtin_clzll(bits);
        while (--r > 0) {
          bits &= ~(uint64_t(1) << b);
          b = 63 - __builtin_clzll(bits);
        }
        word = w;
        bit = b;
        return;
      }
      r -= n;
    }
  }
  int down(int k) const {
    int w, b;
    down_at(k, w, b);
    return lo_ + w * 64 + b;
  }
  // The next stopper from the right below word w, bit b (which must exist).
  void down_next(int& w, int& b) const {
    uint64_t bits = b > 0 ? down_[size_t(w)] & ((uint64_t(1) << b) - 1) : 0;
    while (bits == 0) bits = down_[size_t(--w)];
    b = 63 - __builtin_clzll(bits);
  }
  int position(int w, int b) const { return lo_ + w * 64 + b; }

 private:
  int lo_, words_, chunks_;
  std::vector<uint64_t> up_, down_;
  std::vector<int> up_count_, down_count_, up_before_, down_after_;
  int ups_ = 0, downs_ = 0;
};

// The partition of lo..hi with the same result as partition(), for long
// ranges, by all threads: the stoppers of both scans are marked chunk by
// chunk, the number K of exchanged pairs is the largest k whose k-th
// stopper from the left lies below the k-th from the right, and the K
// pairs (which touch distinct entries) are exchanged chunk by chunk.
template <class Entry>
int shared_partition(Entry* e, int lo, int hi, int threads, bool& differs) {
  const typename Entry::Pivot pivot(e[hi]);
  const int count = hi - lo;  // lo..hi-1
  StopperBits stops(lo, count);
  std::vector<char> chunk_differs(size_t(stops.chunks()), 0);
  for_each_chunk(stops.chunks(), threads, [&](int c) {
    uint64_t* up = stops.up_words(c);
    uint64_t* down = stops.down_words(c);
    int ups = 0, downs = 0;
    bool d = false;
    for (int w = 0; w < stops.chunk_words(c); ++w) {
      const int base = lo + (c * StopperBits::kChunkWords + w) * 64;
      const int n = std::min(64, hi - base);
      uint64_t u = 0, v = 0;
      for (int t = 0; t < n; ++t) {
        const bool below = pivot.below(e[base + t]), above = pivot.above(e[base + t]);
        u |= uint64_t(!below) << t;
        v |= uint64_t(!above) << t;
        d |= below | above;
      }
      up[w] = u;
      down[w] = v;
      ups += __builtin_popcountll(u);
      downs += __builtin_popcountll(v);
    }
    stops.set_counts(c, ups, downs);
    chunk_differs[size_t(c)] = d;
  });
  stops.finish_counts();
  int low = 0, high = std::min(stops.ups(), stops.downs());
  while (low < high) {
    const int k = low + (high - low + 1) / 2;
    if (stops.up(k) < stops.down(k)) {
      low = k;
    } else {
      high = k - 1;
    }
  }
  const int pairs = low;
  for_each_chunk(stops.chunks(), threads, [&](int c) {
    const int first = stops.up_before(c) + 1, last = std::min(pairs, stops.up_before(c) + stops.up_count(c));
    if (first > last) return;
    int w, b;
    stops.down_at(first, w, b);
    const uint64_t* up = stops.up_words(c);
    int k = first;
    for (int u = 0; k <= last; ++u) {
      for (uint64_t bits = up[u]; bits != 0 && k <= last; bits &= bits - 1, ++k) {
        const int a = lo + (c * StopperBits::kChunkWords + u) * 64 + __builtin_ctzll(bits);
        std::swap(e[a], e[stops.position(w, b)]);
        if (k < last) stops.down_next(w, b);
      }
    }
  });
  const int next_up = pairs < stops.ups() ? stops.up(pairs + 1) : hi;
  const int at = std::min(next_up, pairs > 0 ? stops.down(pairs) : hi);
  std::swap(e[at], e[hi]);
  differs = false;
  for (char d : chunk_differs) differs = differs || d;
  return at;
}

// On a range of equal keys the partition exchanges the pairs from both ends
// inwards (reversing all but the pivot) and then puts the pivot in the
// middle; this makes exactly those exchanges without comparing.
template <class Entry>
void permute_equal_step(Entry* e, int lo, int hi, int& mid) {
  mid = lo + (hi - lo) / 2;
  std::reverse(e + lo, e + hi);
  std::swap(e[mid], e[hi]);
}

// The result of those exchanges on a range of len entries, written to out
// from a view of the entries before them: the q-th of the view is
// src[a + s q] for q < len - 1, and src[z] last. After one step the pivot
// (the view's last) sits in the middle, the left part is the view reversed
// and the right part too, but for its last entry (the one that was in the
// middle): each part is such a view again, so every entry is placed once.
template <class Entry>
void place_equal(const Entry* src, Entry* out, int len, long a, long s, long z) {
  while (len >= 2) {
    const int mid = (len - 1) / 2;
    out[mid] = src[z];
    const int right = len - 1 - mid;
    const long a_left = a + s * (len - 2), z_left = a + s * (len - 1 - mid);
    const long a_right = a + s * (len - 3 - mid), z_right = a + s * (len - 2 - mid);
    if (mid < right) {
      place_equal(src, out, mid, a_left, -s, z_left);
      out += mid + 1;
      len = right;
      a = a_right;
      z = z_right;
    } else {
      place_equal(src, out + mid + 1, right, a_right, -s, z_right);
      len = mid;
      a = a_left;
      z = z_left;
    }
    s = -s;
  }
  if (len == 1) out[0] = src[z];
}

template <class Entry>
void permute_equal(Entry* e, int lo, int hi) {
  constexpr int kPlaced = int(65536 / sizeof(Entry));
  if (hi - lo + 1 <= kPlaced) {
    Entry before[kPlaced];
    const int len = hi - lo + 1;
    std::copy(e + lo, e + hi + 1, before);
    place_equal(before, e + lo, len, 0, 1, len - 1);
    return;
  }
  while (lo < hi) {
    int mid;
    permute_equal_step(e, lo, hi, mid);
    if (mid - lo < hi - mid) {
      permute_equal(e, lo, mid - 1);
      lo = mid + 1;
    } else {
      permute_equal(e, mid + 1, hi);
      hi = mid - 1;
    }
  }
}

template <class Entry>
bool same_key(const Entry& x, const Entry& y) {
  return !Entry::less(x, y) && !Entry::less(y, x);
}

// A cheap sign that a range may hold a single key: its ends and middle agree.
template <class Entry>
bool likely_equal(const Entry* e, int lo, int hi) {
  return same_key(e[lo], e[hi]) && same_key(e[lo + (hi - lo) / 2], e[hi]);
}

template <class Entry>
bool all_equal(const Entry* e, int lo, int hi) {
  const Entry& key = e[hi];
  for (int p = lo; p < hi; p += 64) {
    bool differs = false;
    for (int q = p; q < std::min(p + 64, hi); ++q) differs |= !same_key(e[q], key);
    if (differs) return false;
  }
  return true;
}

// Hands the second part of a split range elsewhere: `Split` is called with
// (lo, hi, equal) and returns false when it keeps nothing (the serial
// sort then recurses itself).
template <class Entry, class Split>
bool quicksort_entries(Entry* e, int lo, int hi, InterruptPoll& poll, Split& split) {
  while (lo < hi) {
    if (poll(unsigned(hi - lo + 1))) return false;
    if (likely_equal(e, lo, hi) && all_equal(e, lo, hi)) {
      // The partitions would pair every entry with its mirror.
      if (!split(lo, hi, true)) permute_equal(e, lo, hi);
      return true;
    }
    bool differs = true;
    const int helpers = hi - lo >= kSharedPartition ? split.idle_threads() : 0;
    const int i = helpers >= 2 ? shared_partition(e, lo, hi, helpers + 1, differs) : partition(e, lo, hi, differs);
    if (!differs) {
      // Both parts hold only keys equal to the pivot's.
      if (!split(lo, i - 1, true)) permute_equal(e, lo, i - 1);
      if (!split(i + 1, hi, true)) permute_equal(e, i + 1, hi);
      return true;
    }
    if (i - lo < hi - i) {
      if (!split(lo, i - 1, false) && !quicksort_entries(e, lo, i - 1, poll, split)) return false;
      lo = i + 1;
    } else {
      if (!split(i + 1, hi, false) && !quicksort_entries(e, i + 1, hi, poll, split)) return false;
      hi = i - 1;
    }
  }
  return true;
}

struct NoSplit {
  bool operator()(int, int, bool) const { return false; }
  int idle_threads() const { return 0; }
};

// Ranges of a large sort shared by a fixed set of threads: each takes a
// range, partitions it and hands one part back, until the parts are short
// enough to sort alone. Every range's exchanges stay those of the serial
// sort, so the result does not depend on the threads.
template <class Entry>
class SharedSort {
 public:
  SharedSort(Entry* e, const Interp& in) : e_(e), in_(in) {}

  // False after an interruption.
  bool run(int lo, int hi) {
    pending_.push_back({lo, hi, false});
    threads_ = std::max(1, std::min(int(std::thread::hardware_concurrency()), (hi - lo + 1) / kTaskEntries));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads_; ++t) pool.emplace_back([this] { work(nullptr); });
    work(&in_);
    for (std::thread& th : pool) th.join();
    return !stop_;
  }

 private:
  struct Range {
    int lo, hi;
    bool equal;
  };

  // Hands long parts to the other threads; a partition may borrow the
  // threads that wait for work.
  struct Splitter {
    SharedSort* sort;
    bool operator()(int lo, int hi, bool equal) const {
      if (hi - lo + 1 < kTaskEntries) return false;
      std::lock_guard<std::mutex> lock(sort->mutex_);
      sort->pending_.push_back({lo, hi, equal});
      sort->wake_.notify_one();
      return true;
    }
    int idle_threads() const { return sort->threads_ - sort->busy_; }
  };

  void work(const Interp* in) {
    InterruptPoll poll(in, kEntryPollPeriod);
    Splitter split{this};
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || !pending_.empty() || busy_ == 0; });
      if (stop_ || pending_.empty()) break;
      const Range r = pending_.back();
      pending_.pop_back();
      ++busy_;
      lock.unlock();
      bool done = true;
      if (r.equal) {
        permute_shared(r.lo, r.hi, split);
      } else {
        done = quicksort_entries(e_, r.lo, r.hi, poll, split);
      }
      lock.lock();
      --busy_;
      if (!done) stop_ = true;
      if (stop_ || busy_ == 0) wake_.notify_all();
    }
  }

  template <class Split>
  void permute_shared(int lo, int hi, Split& split) {
    while (lo < hi) {
      int mid;
      permute_equal_step(e_, lo, hi, mid);
      if (!split(lo, mid - 1, true)) permute_equal(e_, lo, mid - 1);
      lo = mid + 1;
    }
  }

  Entry* e_;
  const Interp& in_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Range> pending_;
  int threads_ = 1;
  std::atomic<int> busy_{0};
  bool stop_ = false;
};

// The first pair of unequal neighbours decides the direction (0: all
// equal); `monotone` tells whether every later pair is equal or compares
// the same way. Segments of a large range are scanned on all cores.
template <class Entry>
bool scan_order(const Entries<Entry>& entries, int& direction, bool& monotone) {
  const int n = entries.size();
  const Entry* e = entries.data();
  const int segments = segment_count(0, n - 1);
  std::vector<int> first_direction(size_t(segments), 0);
  std::vector<char> segment_monotone(size_t(segments), 1);
  std::atomic<bool> stop{false};
  auto scan = [&](int s, int from, int to) {
    int dir = 0;
    bool mono = true;
    to = std::min(to, n - 2);
    for (int p = from; p <= to && mono; ++p) {
      if ((p & 4095) == 0 && platform::interrupt_requested()) {
        stop = true;
        return;
      }
      const int c = compare_entries(e[p], e[p + 1]);
      if (c != 0) {
        if (dir == 0) dir = c;
        mono = c == dir;
      }
    }
    first_direction[size_t(s)] = dir;
    segment_monotone[size_t(s)] = mono;
  };
  if (segments == 1) {
    scan(0, 0, n - 1);
  } else {
    for_each_segment(0, n - 1, scan);
  }
  if (stop) return false;
  direction = 0;
  monotone = true;
  for (int s = 0; s < segments; ++s) {
    const int dir = first_direction[size_t(s)];
    if (direction == 0) direction = dir;
    if (!segment_monotone[size_t(s)] || (dir != 0 && dir != direction)) monotone = false;
  }
  return true;
}

// The shuffle's exchanges. The generator's states are computed a batch at
// a time in kStreams interleaved chains (each steps by the multiplier's
// kStreams-th power): the same states in the same order. Positions come
// from the upper 15 bits of a state, so a range of at least 2^15 entries
// is only ever exchanged at 2^15 distinct positions: those are gathered,
// exchanged as a small table, and put back.
constexpr int kShuffleGrid = 1 << 15;

template <class Draw>
bool draw_shuffle(Interp& in, int n, Draw exchange) {
  constexpr int kBatch = 4096, kStreams = 8;
  constexpr uint32_t kStep = shuffle_multiplier_power(kStreams);
  uint32_t states[2 * kBatch + kStreams];
  for (int done = 0; done < n;) {
    if (in.interrupted()) return false;
    const int count = std::min(kBatch, n - done);
    uint32_t x[kStreams];
    x[0] = next_shuffle_state(in.sort_shuffle);
    for (int r = 1; r < kStreams; ++r) x[r] = next_shuffle_state(x[r - 1]);
    for (int t = 0; t < 2 * count; t += kStreams)
      for (int r = 0; r < kStreams; ++r) {
        states[t + r] = x[r];
        x[r] = uint32_t((uint64_t(kStep) * x[r]) & 0x7fffffffu);
      }
    in.sort_shuffle = states[2 * count - 1];
    exchange(states, count);
    done += count;
  }
  return true;
}

template <class Entry>
bool shuffle_entries(Interp& in, Entries<Entry>& entries) {
  const int n = entries.size();
  Entry* e = entries.data();
  if (n < kShuffleGrid) {
    return draw_shuffle(in, n, [&](const uint32_t* states, int count) {
      for (int t = 0; t < count; ++t)
        std::swap(e[shuffle_position(states[2 * t], 0, n)], e[shuffle_position(states[2 * t + 1], 0, n)]);
    });
  }
  std::vector<uint16_t> from(kShuffleGrid);  // grid point h holds the entry first at grid point from[h]
  for (int h = 0; h < kShuffleGrid; ++h) from[size_t(h)] = uint16_t(h);
  const bool done = draw_shuffle(in, n, [&](const uint32_t* states, int count) {
    for (int t = 0; t < count; ++t) std::swap(from[states[2 * t] >> 16], from[states[2 * t + 1] >> 16]);
  });
  if (!done) return false;
  auto grid = [n](int h) { return int((uint64_t(h) * uint64_t(n)) / uint64_t(kShuffleGrid)); };
  std::vector<Entry> before(kShuffleGrid);
  for (int h = 0; h < kShuffleGrid; ++h) before[size_t(h)] = e[grid(h)];
  for (int h = 0; h < kShuffleGrid; ++h) e[grid(h)] = before[from[size_t(h)]];
  return true;
}

// Orders the entries of first..last and writes their records back into the
// index; returns 0 or kInterrupted (the index then stays as it was).
template <class Entry>
int order_entries(Interp& in, Entries<Entry>& entries, int first, bool& mixed) {
  const int n = entries.size();
  Entry* e = entries.data();
  mixed = false;
  int direction = 0;
  bool monotone = true;
  if (!scan_order(entries, direction, monotone)) return kInterrupted;
  if (direction == 0) return 0;  // all equal: in order already
  mixed = true;
  in.data.sort_list.clear();
  if (monotone && direction < 0) return 0;
  if (monotone) {
    // The exchanges of first + j and last - j, all independent.
    const int half = n / 2;
    if (half > 0) {
      auto reverse = [&](int, int from, int to) {
        for (int p = from; p <= to; ++p) std::swap(e[p], e[n - 1 - p]);
      };
      for_each_segment(0, half - 1, reverse);
    }
  } else {
    if (!shuffle_entries(in, entries)) return kInterrupted;
    bool done;
    if (n >= 2 * kTaskEntries) {
      SharedSort<Entry> shared(e, in);
      done = shared.run(0, n - 1);
    } else {
      InterruptPoll poll(&in, kEntryPollPeriod);
      NoSplit none;
      done = quicksort_entries(e, 0, n - 1, poll, none);
    }
    if (!done) return kInterrupted;
  }
  uint32_t* index = in.data.index_data() + (first - 1);
  auto write_back = [&](int, int from, int to) {
    for (int p = from; p <= to; ++p) index[p] = e[p].record();
  };
  if (n <= kSegmentObservations) {
    write_back(0, 0, n - 1);
  } else {
    for_each_segment(0, n - 1, write_back);
  }
  return 0;
}

constexpr int kNoMemory = 2;

template <int W>
int order_keyed(Interp& in, const KeyColumns& columns, int first, bool& mixed) {
  Entries<KeyedEntry<W>> entries;
  if (!entries.allocate(columns.count())) return kNoMemory;
  build_keyed<W>(columns, entries);
  return order_entries(in, entries, first, mixed);
}

int order_packed(Interp& in, const KeyColumns& columns, const std::vector<KeyFacts>& facts, int first,
                 bool& mixed);

// Long ranges read each key once: the keyed entries are built in the pass
// that finds the facts, and used unless the keys pack after all. -1 when
// a value compares unordered.
template <int W>
int order_long_range(Interp& in, const KeyColumns& columns, int first, bool& mixed) {
  Entries<KeyedEntry<W>> entries;
  if (!entries.allocate(columns.count())) return kNoMemory;
  KeyedEntry<W>* e = entries.data();
  const uint32_t* index = columns.records();
  std::vector<KeyFacts> facts;
  const bool read = read_key_facts(columns, facts, [&](int from, int count, size_t k, const double* x) {
    for (int p = 0; p < count; ++p) e[from + p].key[k] = ordered_bits(x[p]);
    if (k == 0)
      for (int p = 0; p < count; ++p) e[from + p].record_number = index[from + p];
  });
  if (!read) return kInterrupted;
  if (!ordered_keys(facts)) return -1;
  const int rc = order_packed(in, columns, facts, first, mixed);
  if (rc >= 0) return rc;
  return order_entries(in, entries, first, mixed);
}

// -1 when the keys do not pack.
template <int R>
int order_packed(Interp& in, const KeyColumns& columns, const std::vector<KeyFacts>& facts, int first,
                 bool& mixed) {
  std::vector<double> low, span;
  if (!packing<R>(facts, low, span)) return -1;
  Entries<PackedEntry<R>> entries;
  if (!entries.allocate(columns.count())) return kNoMemory;
  build_packed<R>(columns, low, span, entries);
  return order_entries(in, entries, first, mixed);
}

int order_packed(Interp& in, const KeyColumns& columns, const std::vector<KeyFacts>& facts, int first,
                 bool& mixed) {
  return in.data.index_extent() <= 1 << 16 ? order_packed<16>(in, columns, facts, first, mixed)
                                           : order_packed<32>(in, columns, facts, first, mixed);
}

// 0, kInterrupted or kNoMemory.
int order_observations(Interp& in, const std::vector<int>& keys, int first, int last, bool& mixed) {
  mixed = false;
  bool numeric = !keys.empty() && keys.size() <= size_t(kMaxKeyedKeys);
  for (int v : keys) numeric = numeric && !in.data.is_string(v);
  if (numeric) {
    const KeyColumns columns(in.data, keys, first, last - first + 1);
    std::vector<KeyFacts> facts;
    // Ranks over the whole range of each type keep the values' order.
    if (type_facts(columns, facts)) {
      const int rc = order_packed(in, columns, facts, first, mixed);
      if (rc >= 0) return rc;
    }
    if (columns.count() > kSegmentObservations) {
      int rc = -1;
      switch (keys.size()) {
        case 1: rc = order_long_range<1>(in, columns, first, mixed); break;
        case 2: rc = order_long_range<2>(in, columns, first, mixed); break;
        case 3: rc = order_long_range<3>(in, columns, first, mixed); break;
        default: rc = order_long_range<kMaxKeyedKeys>(in, columns, first, mixed); break;
      }
      if (rc >= 0) return rc;
    } else {
      if (!read_key_facts(columns, facts)) return kInterrupted;
      if (ordered_keys(facts)) {
        const int rc = order_packed(in, columns, facts, first, mixed);
        if (rc >= 0) return rc;
        switch (keys.size()) {
          case 1: return order_keyed<1>(in, columns, first, mixed);
          case 2: return order_keyed<2>(in, columns, first, mixed);
          case 3: return order_keyed<3>(in, columns, first, mixed);
          default: return order_keyed<kMaxKeyedKeys>(in, columns, first, mixed);
        }
      }
    }
  }
  CellOrder order(in, keys, first, last);
  return order_cells(in, order, first, last, mixed);
}

}  // namespace

int sort_observations(Interp& in, const std::vector<int>& keys, int first, int last) {
  DataSet& data = in.data;
  bool mixed = false;
  if (first < last) {
    const int rc = order_observations(in, keys, first, last, mixed);
    if (rc != 0) {
      data.sort_list.clear();
      return report_error(in, rc == kNoMemory ? kErrNoRoom : kErrBreak);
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
