// sort: ascending order of one or more variables by permuting the
// observation index. Ordered and reverse-ordered ranges are found in one
// pass; anything else is shuffled (so that the last-element pivot of the
// quicksort meets no ordered runs) and quicksorted. The order of ties is a
// consequence of exactly this sequence of exchanges, so it must not change.
//
// Numeric keys are sorted as a local array of (key bits, record) entries,
// which keeps every comparison and exchange in cache; the index is written
// back once, after the whole sort (an interruption leaves it as it was).
// Large data have no memory for such a table: their index is sorted in
// place with the keys read from the records (short ranges still as local
// entries), and the old index is kept for an interruption. The quicksort of
// the entries (sort_engine.h) makes the same exchanges faster and, on large
// ranges, on all cores. String keys, and values that compare unordered,
// take the same exchanges on the index itself, comparing the cells in place.
#include "korex/data/sort.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "korex/commands.h"
#include "korex/data/segments.h"
#include "korex/data/sort_engine.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "korex/stats/record_rows.h"
#include "platform/interrupt.h"
#include "platform/memory.h"

namespace korex {

namespace {

using namespace sort_engine;

constexpr int kInterrupted = 1;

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

// Record entries, for large data: a table of the keys would take more
// memory than the data may, so an entry is the record number alone and a
// comparison reads the cells. A short range is copied into keyed entries
// in a buffer of its thread and sorted there, with the same exchanges.
struct RecordKeys {
  const uint8_t* area = nullptr;
  size_t stride = 0;
  uint16_t offset[kMaxKeyedKeys] = {};
  uint8_t type[kMaxKeyedKeys] = {};
  template <bool Doubles>
  double value(uint32_t record, int k) const {
    const uint8_t* cell = area + size_t(record) * stride + offset[k];
    if constexpr (Doubles) {
      double x;
      std::memcpy(&x, cell, sizeof x);
      return x;
    } else {
      return cell_number(type[k], cell);
    }
  }
};

// Doubles: every key is stored as a double (its cells are its values).
// The entries are the index's own numbers, seen through this type.
template <int W, bool Doubles>
struct [[gnu::may_alias]] RecordEntry {
  uint32_t record_number;
  uint32_t record() const { return record_number; }

  // The keys of the sort that runs (one at a time: sorts do not nest).
  static inline const RecordKeys* keys = nullptr;

  static bool less(const RecordEntry& x, const RecordEntry& y) {
    for (int k = 0; k < W - 1; ++k) {
      const double a = keys->template value<Doubles>(x.record_number, k), b = keys->template value<Doubles>(y.record_number, k);
      if (a != b) return a < b;
    }
    return keys->template value<Doubles>(x.record_number, W - 1) < keys->template value<Doubles>(y.record_number, W - 1);
  }
  struct Pivot {
    double p[W];
    explicit Pivot(const RecordEntry& entry) {
      for (int k = 0; k < W; ++k) p[k] = keys->template value<Doubles>(entry.record_number, k);
    }
    // -1, 0 or 1 as x's keys are lower than, equal to or higher than the pivot's.
    int order(const RecordEntry& x) const {
      for (int k = 0; k < W; ++k) {
        const double a = keys->template value<Doubles>(x.record_number, k);
        if (a != p[k]) return a < p[k] ? -1 : 1;
      }
      return 0;
    }
    bool below(const RecordEntry& x) const { return order(x) < 0; }
    bool above(const RecordEntry& x) const { return order(x) > 0; }
  };

  static constexpr int kLeafEntries = 1 << 15;
  static bool sort_leaf(RecordEntry* e, int lo, int hi, InterruptPoll& poll) {
    thread_local std::vector<KeyedEntry<W>> local(kLeafEntries);
    const int n = hi - lo + 1;
    for (int p = 0; p < n; ++p) {
      const uint32_t r = e[lo + p].record_number;
      for (int k = 0; k < W; ++k) local[size_t(p)].key[k] = ordered_bits(keys->template value<Doubles>(r, k));
      local[size_t(p)].record_number = r;
    }
    NoSplit none;
    if (!quicksort_entries(local.data(), 0, n - 1, poll, none)) return false;
    for (int p = 0; p < n; ++p) e[lo + p].record_number = local[size_t(p)].record_number;
    return true;
  }
};

template <class Entry>
int compare_entries(const Entry& x, const Entry& y) {
  return Entry::less(x, y) ? -1 : Entry::less(y, x) ? 1 : 0;
}

// The entries of a sort. Short ranges take their memory from the heap,
// whose pages the program keeps from one command to the next (fresh pages
// cost a fault each, as much as sorting their entries); long ranges get
// memory that costs nothing until the builders touch it, from all their
// threads (in ordinary pages: the system's search for huge ones costs more
// than the faults they save).
template <class Entry>
class Entries {
 public:
  Entries() = default;
  Entries(const Entries&) = delete;
  Entries& operator=(const Entries&) = delete;

  bool allocate(int n) {
    constexpr size_t kHeapBytes = size_t(2) << 20;
    const size_t bytes = size_t(n) * sizeof(Entry);
    if (bytes <= kHeapBytes) {
      heap_.reset(new (std::nothrow) Entry[size_t(std::max(n, 1))]);
      data_ = reinterpret_cast<unsigned char*>(heap_.get());
    } else {
      block_ = platform::allocate_large_block(bytes);
      data_ = block_.get();
    }
    n_ = data_ ? n : 0;
    return data_ != nullptr;
  }
  // Entries that live elsewhere (the index itself), not owned.
  void adopt(Entry* e, int n) {
    data_ = reinterpret_cast<unsigned char*>(e);
    n_ = n;
  }
  Entry* data() { return reinterpret_cast<Entry*>(data_); }
  const Entry* data() const { return reinterpret_cast<const Entry*>(data_); }
  int size() const { return n_; }

 private:
  std::unique_ptr<Entry[]> heap_;
  platform::LargeBlock block_;
  unsigned char* data_ = nullptr;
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
// The values of one key in rows of all the keys.
struct KeyColumn {
  const double* at;
  size_t stride;
  double operator[](int p) const { return at[size_t(p) * stride]; }
};

KeyFacts facts_of(const KeyColumn& x, int count, bool integral) {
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
// the records for all keys, as rows. A range of one segment is read once
// into a table kept from one sort to the next (its pages are touched only
// the first time); longer ones are read segment by segment on all cores,
// in short pieces that stay in cache, once for each pass over them.
class KeyColumns {
 public:
  KeyColumns(const DataSet& data, const std::vector<int>& keys, int first, int n)
      : data_(data), keys_(keys), rows_(data, keys), first_(first), n_(n) {
    if (n <= kSegmentObservations) {
      static std::vector<double> kept;
      kept.resize(size_t(n) * keys.size());
      kept_ = kept.data();
      rows_.read_rows(data, first, n, kept_, keys.size());
    }
  }
  size_t size() const { return keys_.size(); }
  uint8_t type(size_t k) const { return data_.type(keys_[k]); }
  bool integral(size_t k) const { return type(k) == kTypeByte || type(k) == kTypeInt || type(k) == kTypeLong; }
  int count() const { return n_; }
  const uint32_t* records() const { return data_.observation_index() + (first_ - 1); }

  // Calls work(segment, from, to, values) for each piece of each segment
  // (the pieces of a segment in order, on one thread), where values(k)
  // gives the values of key k over from..to.
  template <class Work>
  void each_piece(Work work) const {
    const size_t keys = keys_.size();
    if (kept_) {
      auto values = [&](size_t k) { return KeyColumn{kept_ + k, keys}; };
      work(0, 0, n_ - 1, values);
      return;
    }
    auto one = [&](int s, int from, int to) {
      double buffer[kMaxKeyedKeys * kPiece];
      for (int p = from; p <= to; p += kPiece) {
        const int count = std::min(to, p + kPiece - 1) - p + 1;
        rows_.read_rows(data_, first_ + p, count, buffer, keys);
        auto values = [&](size_t k) { return KeyColumn{buffer + k, keys}; };
        work(s, p, p + count - 1, values);
      }
    };
    for_each_segment(0, n_ - 1, one);
  }

 private:
  static constexpr int kPiece = 1024;
  const DataSet& data_;
  const std::vector<int>& keys_;
  RecordRows rows_;
  int first_, n_;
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
      const KeyColumn x = values(k);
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
  return read_key_facts(columns, facts, [](int, int, size_t, const KeyColumn&) {});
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
      const KeyColumn x = values(size_t(k));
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
      const KeyColumn x = values(k);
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
  if (static_cast<void*>(e) == static_cast<void*>(index)) return 0;  // sorted in place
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
  const bool read = read_key_facts(columns, facts, [&](int from, int count, size_t k, const KeyColumn& x) {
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

// Large data sorted in the index itself, keys read from the records. The
// index as it was is kept for a break: as nothing when it was in record
// order, in the records' room when they have it, else in a table.
template <int W, bool Doubles>
int order_records(Interp& in, const std::vector<int>& keys, int first, int last, bool& mixed) {
  DataSet& data = in.data;
  RecordKeys record_keys;
  record_keys.area = data.record_area();
  record_keys.stride = data.record_stride();
  for (int k = 0; k < W; ++k) {
    record_keys.offset[k] = data.var(keys[size_t(k)]).offset;
    record_keys.type[k] = data.type(keys[size_t(k)]);
  }
  using Entry = RecordEntry<W, Doubles>;
  static_assert(sizeof(Entry) == sizeof(uint32_t));
  Entry::keys = &record_keys;
  struct Unset {
    ~Unset() { Entry::keys = nullptr; }
  } unset;
  const int n = last - first + 1;
  Entry* e = reinterpret_cast<Entry*>(data.index_data() + (first - 1));
  std::atomic<bool> in_record_order{true};
  for_each_segment(0, n - 1, [&](int, int from, int to) {
    for (int p = from; p <= to && in_record_order; ++p)
      if (e[p].record_number != uint32_t(first - 1 + p)) in_record_order = false;
  });
  const bool in_room = !in_record_order && data.record_room() >= sizeof(uint32_t);
  std::vector<Entry> before;
  if (!in_record_order && !in_room) {
    try {
      before.assign(e, e + n);
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
  }
  // The room of the p-th record (by number: it stays put while the index
  // moves) keeps the p-th entry.
  uint8_t* const room = data.record_area() + size_t(data.used_width());
  auto room_of = [&](int p) { return room + size_t(p) * record_keys.stride; };
  if (in_room) {
    for_each_segment(0, n - 1, [&](int, int from, int to) {
      for (int p = from; p <= to; ++p) std::memcpy(room_of(p), &e[p], sizeof(Entry));
    });
  }
  Entries<Entry> entries;
  entries.adopt(e, n);
  const int rc = order_entries(in, entries, first, mixed);
  if (rc == kInterrupted) {
    for_each_segment(0, n - 1, [&](int, int from, int to) {
      for (int p = from; p <= to; ++p) {
        if (in_record_order) {
          e[p].record_number = uint32_t(first - 1 + p);
        } else if (in_room) {
          std::memcpy(&e[p], room_of(p), sizeof(Entry));
        } else {
          e[p] = before[size_t(p)];
        }
      }
    });
  }
  return rc;
}

template <bool Doubles>
int order_records_by_count(Interp& in, const std::vector<int>& keys, int first, int last, bool& mixed) {
  switch (keys.size()) {
    case 1: return order_records<1, Doubles>(in, keys, first, last, mixed);
    case 2: return order_records<2, Doubles>(in, keys, first, last, mixed);
    case 3: return order_records<3, Doubles>(in, keys, first, last, mixed);
    default: return order_records<kMaxKeyedKeys, Doubles>(in, keys, first, last, mixed);
  }
}

// 0, kInterrupted or kNoMemory.
int order_observations(Interp& in, const std::vector<int>& keys, int first, int last, bool& mixed) {
  mixed = false;
  bool numeric = !keys.empty() && keys.size() <= size_t(kMaxKeyedKeys);
  for (int v : keys) numeric = numeric && !in.data.is_string(v);
  if (numeric && in.data.large_mode() && last - first + 1 > kSegmentObservations) {
    const KeyColumns columns(in.data, keys, first, last - first + 1);
    std::vector<KeyFacts> facts;
    if (!read_key_facts(columns, facts)) return kInterrupted;
    if (ordered_keys(facts)) {
      bool doubles = true;
      for (int v : keys) doubles = doubles && in.data.type(v) == kTypeDouble;
      return doubles ? order_records_by_count<true>(in, keys, first, last, mixed)
                     : order_records_by_count<false>(in, keys, first, last, mixed);
    }
    numeric = false;
  }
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
