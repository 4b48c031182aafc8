// sort: ascending order of one or more variables by permuting the
// observation index. Ordered and reverse-ordered ranges are found in one
// pass; anything else is shuffled (so that the last-element pivot of the
// quicksort meets no ordered runs) and quicksorted. The order of ties is a
// consequence of exactly this sequence of exchanges, so it must not change.
#include "korex/data/sort.h"

#include <cstring>
#include <vector>

#include "korex/commands.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

// Compares observations by position. Numeric keys are read once per sort
// into tables indexed by record number, which stay valid while the index
// entries move; string cells are compared in place.
class Order {
 public:
  Order(Interp& in, const std::vector<int>& keys, int first, int last) : in_(in), data_(in.data) {
    const uint16_t* index = data_.index_data();
    for (int v : keys) {
      Key key;
      key.is_string = data_.is_string(v);
      key.offset = data_.var(v).offset;
      key.width = type_width(data_.type(v));
      if (!key.is_string) {
        key.values.resize(size_t(data_.index_size()));
        for (int i = first; i <= last; ++i) key.values[index[i - 1]] = data_.get_number(v, i);
      }
      keys_.push_back(std::move(key));
    }
  }

  // -1, 0 or 1 as the observation at a is lower than, equal to or higher
  // than the observation at b.
  int compare(int a, int b) {
    const uint16_t* index = data_.index_data();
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

  bool interrupted() const { return in_.interrupted(); }
  void swap(int a, int b) { data_.swap_observations(a, b); }

 private:
  struct Key {
    bool is_string = false;
    int offset = 0;
    int width = 0;
    std::vector<double> values;  // by record number
  };
  Interp& in_;
  DataSet& data_;
  std::vector<Key> keys_;
};

constexpr int kInterrupted = 1;

// Partitions lo..hi around the observation at hi, then sorts the smaller
// part first. The larger part is handled by the loop instead of a second
// call, which keeps the depth logarithmic without changing the exchanges.
int quicksort(Order& order, int lo, int hi) {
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

}  // namespace

int sort_observations(Interp& in, const std::vector<int>& keys, int first, int last) {
  DataSet& data = in.data;
  bool mixed = false;
  if (first < last) {
    Order order(in, keys, first, last);
    if (order_range(in, order, first, last, mixed) != 0) {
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
