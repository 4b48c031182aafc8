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
#include <cmath>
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
};

// Keys of whole numbers (and the missing value) over small ranges, packed
// into one number in the order of the keys, with the record in its lowest
// R bits: 16 while record numbers fit (the keys then get 48 bits), else 32.
template <int R>
struct PackedEntry {
  uint64_t bits;
  uint32_t record() const { return uint32_t(bits & ((uint64_t(1) << R) - 1)); }
  static bool less(const PackedEntry& x, const PackedEntry& y) { return (x.bits >> R) < (y.bits >> R); }
};

template <class Entry>
int compare_entries(const Entry& x, const Entry& y) {
  return Entry::less(x, y) ? -1 : Entry::less(y, x) ? 1 : 0;
}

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

// The key values of positions 0..n-1 of the range, read segment by segment
// (on all cores when there are several). A range of one segment keeps its
// values between the passes; longer ones read them again rather than hold
// a copy of every key beside the entries.
class KeyColumns {
 public:
  KeyColumns(const DataSet& data, const std::vector<int>& keys, int first, int n)
      : data_(data), keys_(keys), first_(first), n_(n) {
    if (n <= kSegmentObservations) {
      kept_.resize(keys.size());
      for (size_t k = 0; k < keys.size(); ++k) {
        kept_[k].resize(size_t(n));
        data.get_numbers(keys[k], first, n, kept_[k].data());
      }
    }
  }
  size_t size() const { return keys_.size(); }
  bool integral(size_t k) const {
    const uint8_t t = data_.type(keys_[k]);
    return t == kTypeByte || t == kTypeInt || t == kTypeLong;
  }
  int count() const { return n_; }
  const uint32_t* records() const { return data_.observation_index() + (first_ - 1); }

  // Calls work(from, to, values) for each segment, where values(k) gives
  // the values of key k over from..to.
  template <class Work>
  void each_segment(Work work) const {
    auto one = [&](int, int from, int to) {
      std::vector<double> buffer;
      auto values = [&](size_t k) -> const double* {
        if (!kept_.empty()) return kept_[k].data() + from;
        buffer.resize(size_t(to - from + 1));
        data_.get_numbers(keys_[k], first_ + from, to - from + 1, buffer.data());
        return buffer.data();
      };
      work(from, to, values);
    };
    if (n_ <= kSegmentObservations) {
      one(0, 0, n_ - 1);
    } else {
      for_each_segment(0, n_ - 1, one);
    }
  }

 private:
  const DataSet& data_;
  const std::vector<int>& keys_;
  int first_, n_;
  std::vector<std::vector<double>> kept_;
};

bool read_key_facts(const KeyColumns& columns, std::vector<KeyFacts>& facts) {
  const size_t keys = columns.size();
  const int segments = segment_count(0, columns.count() - 1);
  std::vector<KeyFacts> found(size_t(segments) * keys);
  std::atomic<bool> stop{false};
  columns.each_segment([&](int from, int to, auto& values) {
    const size_t s = size_t(from / kSegmentObservations);
    for (size_t k = 0; k < keys && !stop; ++k) found[s * keys + k] = facts_of(values(k), to - from + 1, columns.integral(k));
    if (platform::interrupt_requested()) stop = true;
  });
  if (stop) return false;
  facts.assign(found.begin(), found.begin() + long(keys));
  for (int s = 1; s < segments; ++s)
    for (size_t k = 0; k < keys; ++k) merge_facts(facts[k], found[size_t(s) * keys + k]);
  return true;
}

template <int W>
void build_keyed(const KeyColumns& columns, std::vector<KeyedEntry<W>>& entries) {
  entries.resize(size_t(columns.count()));
  const uint32_t* index = columns.records();
  columns.each_segment([&](int from, int to, auto& values) {
    const int count = to - from + 1;
    KeyedEntry<W>* e = entries.data() + from;
    for (int k = 0; k < W; ++k) {
      const double* x = values(size_t(k));
      for (int p = 0; p < count; ++p) e[p].key[k] = ordered_bits(x[p]);
    }
    for (int p = 0; p < count; ++p) e[p].record_number = index[from + p];
  });
}

// Packs the keys when every value is a whole number or missing and the
// product of the ranges fits in 64 - R bits; false otherwise.
template <int R>
bool build_packed(const KeyColumns& columns, const std::vector<KeyFacts>& facts,
                  std::vector<PackedEntry<R>>& entries) {
  const size_t keys = columns.size();
  std::vector<double> low(keys), span(keys);
  double product = 1;
  for (size_t k = 0; k < keys; ++k) {
    if (!facts[k].whole) return false;
    double lo = facts[k].low, hi = facts[k].high;
    if (lo > hi) lo = hi = 0;  // all missing
    low[k] = lo;
    span[k] = hi - lo + 1 + (facts[k].missing ? 1 : 0);  // the missing value ranks last
    product *= span[k];
    if (product >= double(uint64_t(1) << (64 - R))) return false;
  }
  entries.resize(size_t(columns.count()));
  const uint32_t* index = columns.records();
  columns.each_segment([&](int from, int to, auto& values) {
    const int count = to - from + 1;
    PackedEntry<R>* e = entries.data() + from;
    for (int p = 0; p < count; ++p) e[p].bits = 0;
    for (size_t k = 0; k < keys; ++k) {
      const double* x = values(k);
      const uint64_t s = uint64_t(span[k]);
      const double lo = low[k], last_rank = span[k] - 1;
      for (int p = 0; p < count; ++p) {
        const double rank = is_missing(x[p]) ? last_rank : x[p] - lo;
        e[p].bits = e[p].bits * s + uint64_t(rank);
      }
    }
    for (int p = 0; p < count; ++p) e[p].bits = e[p].bits << R | index[from + p];
  });
  return true;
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
  const Entry pivot = e[hi];
  int i = lo - 1, j = hi;         // the last pair exchanged
  int left = lo, right = hi - 1;  // not yet classified
  int lpos[kBlock], rpos[kBlock];
  int ln = 0, lt = 0, rn = 0, rt = 0;
  bool d = false;
  for (;;) {
    if (lt == ln) {
      if (right - left + 1 < kBlock) break;
      ln = lt = 0;
      for (int t = 0; t < kBlock; ++t) {
        const Entry& x = e[left + t];
        const bool below = Entry::less(x, pivot), above = Entry::less(pivot, x);
        lpos[ln] = left + t;
        ln += !below;
        d |= below | above;
      }
      left += kBlock;
    }
    if (rt == rn) {
      if (right - left + 1 < kBlock) break;
      rn = rt = 0;
      for (int t = 0; t < kBlock; ++t) {
        const Entry& x = e[right - t];
        const bool below = Entry::less(x, pivot), above = Entry::less(pivot, x);
        rpos[rn] = right - t;
        rn += !above;
        d |= below | above;
      }
      right -= kBlock;
    }
    const int m = std::min(ln - lt, rn - rt);
    if (m > 0) {
      for (int t = 0; t < m; ++t) std::swap(e[lpos[lt + t]], e[rpos[rt + t]]);
      i = lpos[lt + m - 1];
      j = rpos[rt + m - 1];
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
    const bool below = Entry::less(e[p], pivot), above = Entry::less(pivot, e[p]);
    up[nu] = p;
    nu += !below;
    d |= below | above;
  }
  up[nu] = to + 1;
  for (int p = to; p >= from; --p) {
    down[nd] = p;
    nd += !Entry::less(pivot, e[p]);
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

// On a range of equal keys the partition exchanges the pairs from both ends
// inwards (reversing all but the pivot) and then puts the pivot in the
// middle; this makes exactly those exchanges without comparing.
template <class Entry>
void permute_equal_step(Entry* e, int lo, int hi, int& mid) {
  mid = lo + (hi - lo) / 2;
  std::reverse(e + lo, e + hi);
  std::swap(e[mid], e[hi]);
}

template <class Entry>
void permute_equal(Entry* e, int lo, int hi) {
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

// Hands the second part of a split range elsewhere: `Split` is called with
// (lo, hi, equal) and returns false when it keeps nothing (the serial
// sort then recurses itself).
template <class Entry, class Split>
bool quicksort_entries(Entry* e, int lo, int hi, InterruptPoll& poll, Split& split) {
  while (lo < hi) {
    if (poll(unsigned(hi - lo + 1))) return false;
    bool differs = true;
    const int i = partition(e, lo, hi, differs);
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
    const int threads = std::max(1, std::min(int(std::thread::hardware_concurrency()), (hi - lo + 1) / kTaskEntries));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back([this] { work(nullptr); });
    work(&in_);
    for (std::thread& th : pool) th.join();
    return !stop_;
  }

 private:
  struct Range {
    int lo, hi;
    bool equal;
  };

  void work(const Interp* in) {
    InterruptPoll poll(in, kEntryPollPeriod);
    auto split = [&](int lo, int hi, bool equal) {
      if (hi - lo + 1 < kTaskEntries) return false;
      std::lock_guard<std::mutex> lock(mutex_);
      pending_.push_back({lo, hi, equal});
      wake_.notify_one();
      return true;
    };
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
  int busy_ = 0;
  bool stop_ = false;
};

// The first pair of unequal neighbours decides the direction (0: all
// equal); `monotone` tells whether every later pair is equal or compares
// the same way. Segments of a large range are scanned on all cores.
template <class Entry>
bool scan_order(const std::vector<Entry>& entries, int& direction, bool& monotone) {
  const int n = int(entries.size());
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

// The shuffle's exchanges, with the positions drawn a batch ahead so that
// the entries they touch are fetched early. The generator's states are
// computed in kStreams interleaved chains (each steps by the multiplier's
// kStreams-th power), the same states in the same order.
template <class Entry>
bool shuffle_entries(Interp& in, std::vector<Entry>& entries) {
  const int n = int(entries.size());
  Entry* e = entries.data();
  constexpr int kBatch = 4096, kAhead = 16, kStreams = 8;
  constexpr uint32_t kStep = shuffle_multiplier_power(kStreams);
  uint32_t states[2 * kBatch + kStreams];
  int at[2 * kBatch];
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
    for (int t = 0; t < 2 * count; ++t) at[t] = shuffle_position(states[t], 0, n);
    for (int t = 0; t < count; ++t) {
      if (t + kAhead < count) {
        __builtin_prefetch(e + at[2 * (t + kAhead)]);
        __builtin_prefetch(e + at[2 * (t + kAhead) + 1]);
      }
      std::swap(e[at[2 * t]], e[at[2 * t + 1]]);
    }
    done += count;
  }
  return true;
}

// Orders the entries of first..last and writes their records back into the
// index; returns 0 or kInterrupted (the index then stays as it was).
template <class Entry>
int order_entries(Interp& in, std::vector<Entry>& entries, int first, bool& mixed) {
  const int n = int(entries.size());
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

template <int W>
int order_keyed(Interp& in, const KeyColumns& columns, int first, bool& mixed) {
  std::vector<KeyedEntry<W>> entries;
  build_keyed<W>(columns, entries);
  return order_entries(in, entries, first, mixed);
}

int order_observations(Interp& in, const std::vector<int>& keys, int first, int last, bool& mixed) {
  mixed = false;
  bool numeric = !keys.empty() && keys.size() <= size_t(kMaxKeyedKeys);
  for (int v : keys) numeric = numeric && !in.data.is_string(v);
  if (numeric) {
    const KeyColumns columns(in.data, keys, first, last - first + 1);
    std::vector<KeyFacts> facts;
    if (!read_key_facts(columns, facts)) return kInterrupted;
    bool ordered = true;
    for (const KeyFacts& f : facts) ordered = ordered && !f.unordered;
    if (ordered) {
      if (in.data.index_extent() <= 1 << 16) {
        std::vector<PackedEntry<16>> packed;
        if (build_packed(columns, facts, packed)) return order_entries(in, packed, first, mixed);
      } else {
        std::vector<PackedEntry<32>> packed;
        if (build_packed(columns, facts, packed)) return order_entries(in, packed, first, mixed);
      }
      switch (keys.size()) {
        case 1: return order_keyed<1>(in, columns, first, mixed);
        case 2: return order_keyed<2>(in, columns, first, mixed);
        case 3: return order_keyed<3>(in, columns, first, mixed);
        default: return order_keyed<kMaxKeyedKeys>(in, columns, first, mixed);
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
