// The quicksort of sort's local entries with exactly the exchanges of the
// plain last-element quicksort: branch-free block partitions, ranges of
// equal keys placed without comparing, and long ranges spread over threads
// (the parts after a partition are independent, so the result is the same
// on any number of threads). Internal to korex/data/sort.cpp.
//
// An Entry is a trivially copyable struct with a static less(x, y), and a
// nested Pivot (constructed from an entry) with below(x) and above(x).
#pragma once
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "korex/interp/interp.h"
#include "platform/interrupt.h"

namespace korex::sort_engine {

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
//
// An Entry may sort short ranges its own way, with the same exchanges:
// ranges of at most Entry::kLeafEntries go to Entry::sort_leaf(e, lo, hi, poll).
template <class Entry, class Split>
bool quicksort_entries(Entry* e, int lo, int hi, InterruptPoll& poll, Split& split) {
  while (lo < hi) {
    if (poll(unsigned(hi - lo + 1))) return false;
    if constexpr (requires { Entry::kLeafEntries; }) {
      if (hi - lo + 1 <= Entry::kLeafEntries) return Entry::sort_leaf(e, lo, hi, poll);
    }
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

}  // namespace korex::sort_engine
