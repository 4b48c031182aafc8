#include "korex/data/dataset.h"

#include <algorithm>
#include <barrier>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "korex/interp/blockstore.h"

namespace korex {

namespace {

constexpr int kMaxIndex = 32767;
// Large-data mode: observation numbers are ints, so the capacity M stops at
// 2^31-1 (a data set then holds up to 2^31-2 observations).
constexpr long kMaxLargeIndex = 0x7fffffffL;
// The index is readied in steps of at least this many entries.
constexpr size_t kIndexStep = size_t(1) << 16;
constexpr int kMaxSlots = 255;
constexpr int kMaxWidth = 4000;

constexpr std::string_view kForbidden = "\\!@#$%^&*()-+=[]{}:;'\"~<>?/|";

constexpr std::string_view kReserved[] = {
    "with", "using", "if", "in", "%", "=", ",", "_pred", "_b", "_n", "_N", "float", "double",
    "int", "long", "_uniform", "_coef", "_rc", "_pi", "byte", "_cons",
};

}  // namespace

bool is_valid_name(std::string_view name) {
  if (name.empty() || name.size() > 8) return false;
  char c0 = name[0];
  if (!((c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z') || c0 == '_')) return false;
  for (char c : name) {
    if (kForbidden.find(c) != std::string_view::npos) return false;
    if (static_cast<unsigned char>(c) <= ' ') return false;
  }
  return true;
}

bool is_reserved_word(std::string_view name) {
  for (auto w : kReserved)
    if (w == name) return true;
  return false;
}

DataSet::DataSet() = default;

void DataSet::attach(const MemoryConfig& memory, BlockStore* store) {
  memory_ = memory;
  store_ = store;
  if (store_ && !memory_.use_ems && !memory_.large) {
    store_->on_grow = [this](int used) { return on_store_grow(used); };
    store_->on_shrink = [this](int used) {
      M_ = std::min(capacity_for_store(used), index_size());
    };
  }
}

long DataSet::available_paragraphs(int store_paragraphs) const {
  if (memory_.large) return long(platform::physical_memory_bytes() / 16);
  if (memory_.use_ems) return memory_.ems_pages * 1024;
  return std::max(0, memory_.conventional_paragraphs - store_paragraphs);
}

int DataSet::capacity_for_store(int store_paragraphs) const {
  if (Wmax_ <= 0) return 0;
  long m = available_paragraphs(store_paragraphs) * 16 / Wmax_;
  return int(std::min<long>(m, memory_.large ? kMaxLargeIndex : kMaxIndex));
}

bool DataSet::on_store_grow(int used) {
  int m = std::min(capacity_for_store(used), index_size());
  if (m < 5 || m <= N) return false;
  M_ = m;
  return true;
}

bool DataSet::layout(int maxvar_request, int width_request, int maxobs_request) {
  if (maxobs_request < 0 || maxvar_request > kMaxSlots) return false;
  if (width_request & 1) ++width_request;
  int store_used = store_ ? store_->used_paragraphs() : 0;
  long available = available_paragraphs(store_used);
  long V = maxvar_request;
  if (V == 0) {
    if (width_request) V = width_request / 2;
    else if (maxobs_request > 0) V = available * 8 / maxobs_request;
    else return false;
    V = std::min<long>(V, kMaxSlots);
  }
  long W = width_request ? width_request : 2 * V;
  if (W <= 0) return false;
  long M, index_entries;
  if (memory_.large) {
    // Each observation costs its record and its index entry.
    M = index_entries = std::min<long>(available * 16 / (W + 4), kMaxLargeIndex);
  } else {
    M = std::min<long>(available * 16 / W, kMaxIndex);
    // The index covers the whole area, store included, so it stays large
    // enough when blocks are freed.
    long whole = memory_.use_ems ? available : memory_.conventional_paragraphs;
    index_entries = std::min<long>(whole * 16 / W, kMaxIndex);
  }
  long near = 30 * V + 2 * std::max<long>(V, 100) + 4 +
              (memory_.use_ems || memory_.large ? 0 : 2 * index_entries);
  if (V < 2 || M < 2 || W < V + 1 || W > 127 * V || W > kMaxWidth || near > memory_.near_reserve_bytes)
    return false;
  V_ = int(V);
  Wmax_ = int(W);
  M_ = int(M);
  width_request_ = width_request;
  vars_.assign(size_t(V_), VariableInfo{});
  // Pages the data never reach cost no memory.
  area_ = platform::LargeBlock();
  index_block_ = platform::LargeBlock();
  area_ = platform::allocate_large_block(size_t(index_entries) * size_t(W));
  index_block_ = platform::allocate_large_block(size_t(index_entries) * sizeof(uint32_t));
  if (!area_ || !index_block_) return false;
  index_ = reinterpret_cast<uint32_t*>(index_block_.get());
  index_entries_ = size_t(index_entries);
  stride_ = 0;
  room_ = 0;
  // Outside large-data mode the whole index is the identity from the start;
  // in it, entries are readied as observations are made.
  index_ready_ = 0;
  permuted_ = index_entries_;
  if (!extend_index(memory_.large ? std::min(kIndexStep, index_entries_) : index_entries_)) return false;
  K = 0;
  N = 0;
  sort_list.clear();
  reset_index();
  return true;
}

int DataSet::relayout(int maxvar_request, int width_request, int maxobs_request) {
  if (K > 0) return 4;
  int old_v = V_, old_w = width_request_;
  if (layout(maxvar_request, width_request, maxobs_request)) return 0;
  if (layout(old_v, old_w, 0)) return 1000;
  return 9999;
}

int DataSet::used_width() const {
  if (K == 0) return 0;
  const VariableInfo& last = vars_[size_t(K - 1)];
  return last.offset + type_width(last.type);
}

void DataSet::reset_index() {
  for (size_t i = 0; i < permuted_ && i < index_ready_; ++i) index_[i] = uint32_t(i);
  permuted_ = 0;
}

bool DataSet::extend_index(size_t n) {
  if (n <= index_ready_) return true;
  if (n > index_entries_) return false;
  if (memory_.large) {
    // Refuse what the machine cannot give now rather than be killed when the
    // pages are touched. Steps grow with the data so that readying costs
    // little; a step the memory cannot cover shrinks to what was asked.
    size_t want = std::min(index_entries_, std::max({n, 2 * index_ready_, kIndexStep}));
    const size_t per_entry = std::max<size_t>(stride_, 8) + sizeof(uint32_t);
    const size_t free = platform::available_memory_bytes();
    if ((want - index_ready_) > free / per_entry) want = n;
    if ((want - index_ready_) > free / per_entry) return false;
    n = want;
  }
  for (size_t i = index_ready_; i < n; ++i) index_[i] = uint32_t(i);
  index_ready_ = n;
  return true;
}

int DataSet::make_room(long n) {
  if (n < 0 || n >= M_) return 901;
  // Observation n+1 is scratch for some commands: ready it too.
  const size_t ready = std::min(size_t(n) + 2, size_t(M_));
  if (!extend_index(ready)) return 901;
  room_ = std::max(room_, ready);
  return 0;
}

namespace {

// Moves records 0..records-1 from `narrow` to `wide` bytes apart, the new
// bytes of each zero. A record's new place starts at or past its old one,
// so moving the last first overwrites no record before it has moved. Many
// records move in waves on all cores: once the records below m are all that
// stay in place, those from ceil(m * narrow / wide) up have new places past
// every old place left, so they move together.
void spread_records(uint8_t* area, size_t records, size_t narrow, size_t wide) {
  auto move = [=](size_t from, size_t to) {  // records from..to-1, the last first
    for (size_t r = to; r-- > from;) {
      std::memmove(area + r * wide, area + r * narrow, narrow);
      std::memset(area + r * wide + narrow, 0, wide - narrow);
    }
  };
  constexpr size_t kWaveRecords = size_t(1) << 16;  // smaller waves are not worth the threads
  const size_t threads = std::min<size_t>(std::thread::hardware_concurrency(), 64);
  size_t m = records;
  if (threads > 1 && m >= 4 * kWaveRecords) {
    std::barrier<> sync{std::ptrdiff_t(threads)};
    auto work = [&](size_t t) {
      for (size_t stay = records;;) {
        const size_t from = (stay * narrow + wide - 1) / wide;
        if (stay - from < kWaveRecords) break;
        const size_t per = (stay - from + threads - 1) / threads;
        const size_t a = std::min(stay, from + t * per), b = std::min(stay, a + per);
        move(a, b);
        sync.arrive_and_wait();
        stay = from;
        if (t == 0) m = stay;
      }
    };
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
    for (std::thread& th : pool) th.join();
  }
  move(0, m);
}

}  // namespace

bool DataSet::widen_records(size_t width) {
  if (width <= stride_) return true;
  if (width > size_t(Wmax_)) return false;
  // A little room beyond what is asked, so that a few new variables do not
  // each move every record.
  const size_t slack = memory_.large ? std::max<size_t>(8, width / 10) : std::max<size_t>(16, width / 4);
  const size_t wider = std::min(size_t(Wmax_), width + slack);
  // The records that may hold data: those of the observations readied for
  // writing (and the scratch one past N). The others are never read before
  // they are written.
  size_t records = 0;
  if (K > 0) {
    const size_t reach = std::min(std::max(room_, size_t(N) + 2), index_ready_);
    for (size_t i = 0; i < reach; ++i) records = std::max(records, size_t(index_[i]) + 1);
  }
  if (records > 0 && memory_.large &&
      records * (wider - stride_) > platform::available_memory_bytes())
    return false;
  spread_records(area_.get(), records, stride_, wider);
  stride_ = wider;
  return true;
}



void DataSet::default_format(uint8_t code, char* format) {
  if (code == kTypeByte || code == kTypeInt) std::strcpy(format, "%8.0g");
  else if (code == kTypeFloat) std::strcpy(format, "%9.0g");
  else if (code == kTypeLong || code == kTypeDouble) std::strcpy(format, "%10.0g");
  else std::snprintf(format, 7, "%%%ds", std::clamp(type_width(code), 9, 80));  // at most "%80s"
}

int DataSet::room_for_variable(uint8_t code, bool temporary) const {
  const int limit = temporary ? V_ : V_ - 1;
  if (K >= limit || used_width() + type_width(code) > Wmax_) return 902;
  return 0;
}

int DataSet::add_variable(uint8_t code, bool temporary) {
  if (int rc = room_for_variable(code, temporary); rc != 0) return rc;
  int offset = used_width();
  if (!widen_records(size_t(offset + type_width(code)))) return 902;
  VariableInfo& v = vars_[size_t(K)];
  v = VariableInfo{};
  v.type = code;
  v.offset = uint16_t(offset);
  ++K;
  return 0;
}

int DataSet::new_variable(std::string_view name, uint8_t code, bool temporary) {
  int rc = add_variable(code, temporary);
  if (rc != 0) return rc;
  VariableInfo& v = vars_[size_t(K - 1)];
  std::memcpy(v.name, name.data(), std::min<size_t>(name.size(), 8));
  v.name[std::min<size_t>(name.size(), 8)] = 0;
  default_format(code, v.format);
  return 0;
}

void DataSet::recompute_offsets() {
  int offset = 0;
  for (int v = 0; v < K; ++v) {
    vars_[size_t(v)].offset = uint16_t(offset);
    offset += type_width(vars_[size_t(v)].type);
  }
}

void DataSet::drop_variables(const std::vector<bool>& drop) {
  std::vector<VariableInfo> kept;
  // The kept cells as runs of adjacent bytes: (old offset, new offset, length).
  struct Run {
    int from, to, bytes;
  };
  std::vector<Run> runs;
  int at = 0;
  for (int v = 1; v <= K; ++v) {
    if (v < int(drop.size()) && drop[size_t(v)]) continue;
    const VariableInfo& info = vars_[size_t(v - 1)];
    const int w = type_width(info.type);
    kept.push_back(info);
    if (!runs.empty() && runs.back().from + runs.back().bytes == info.offset) runs.back().bytes += w;
    else runs.push_back({info.offset, at, w});
    at += w;
  }
  // Runs that stay in place need no copy; the others only move toward the
  // start of the record, in order, so memmove of each run is safe.
  std::vector<Run> moving;
  for (const Run& r : runs)
    if (r.from != r.to) moving.push_back(r);
  if (!moving.empty()) {
    for (int i = 1; i <= N; ++i) {
      uint8_t* rec = record(i);
      for (const Run& r : moving) std::memmove(rec + r.to, rec + r.from, size_t(r.bytes));
    }
  }
  // Sort keys that survive keep their place; the list stops at the first dropped key.
  std::vector<int> renumber(size_t(K) + 1, 0);
  int next = 0;
  for (int v = 1; v <= K; ++v)
    if (!(v < int(drop.size()) && drop[size_t(v)])) renumber[size_t(v)] = ++next;
  std::vector<int16_t> keys;
  for (int16_t s : sort_list) {
    if (s < 1 || s > K || renumber[size_t(s)] == 0) break;
    keys.push_back(int16_t(renumber[size_t(s)]));
  }
  sort_list = keys;
  K = int(kept.size());
  for (int v = 0; v < K; ++v) vars_[size_t(v)] = kept[size_t(v)];
  recompute_offsets();
}

void DataSet::truncate_variables(int k) {
  if (k >= 0 && k < K) K = k;
  std::vector<int16_t> keys;
  for (int16_t s : sort_list) {
    if (s > K) break;
    keys.push_back(s);
  }
  sort_list = keys;
}

int DataSet::find_variable(std::string_view name, LookupMode mode) const {
  if (!is_valid_name(name)) return -kLookupBadName;
  if (mode == LookupMode::kNew) {
    for (int v = 0; v < K; ++v)
      if (name == vars_[size_t(v)].name) return -kLookupExists;
    if (is_reserved_word(name)) return -kLookupReserved;
    return K + 1;
  }
  if (K == 0) return mode == LookupMode::kExistingOrNext ? 1 : -kLookupNoVariables;
  int match = 0, count = 0;
  for (int v = 0; v < K; ++v) {
    std::string_view vn = vars_[size_t(v)].name;
    if (vn == name) return v + 1;
    if (vn.size() > name.size() && vn.substr(0, name.size()) == name) {
      if (count++ == 0) match = v + 1;
    }
  }
  if (count == 1) return match;
  if (count > 1) return -kLookupAmbiguous;
  return mode == LookupMode::kExistingOrNext ? K + 1 : -kLookupNotFound;
}

void store_number_cell(uint8_t code, uint8_t* p, double x) {
  double y = narrow_to_type(code, x);
  bool missing = y >= kMissing;
  switch (code) {
    case kTypeDouble: {
      if (std::isnan(x)) x = kMissing;
      std::memcpy(p, &x, 8);
      break;
    }
    case kTypeFloat: {
      float f = missing ? kFloatMissing : float(y);
      std::memcpy(p, &f, 4);
      break;
    }
    case kTypeLong: {
      int32_t n = missing ? kLongMissing : int32_t(y);
      std::memcpy(p, &n, 4);
      break;
    }
    case kTypeInt: {
      int16_t n = missing ? kIntMissing : int16_t(y);
      std::memcpy(p, &n, 2);
      break;
    }
    case kTypeByte: {
      *p = uint8_t(int8_t(missing ? kByteMissing : int8_t(y)));
      break;
    }
    default: break;
  }
}

void DataSet::put_number(int v, int i, double x) {
  const VariableInfo& d = vars_[size_t(v - 1)];
  store_number_cell(d.type, &area_[size_t(index_[size_t(i - 1)]) * stride_ + d.offset], x);
}

bool DataSet::move_to_end(const std::vector<int>& moved, const std::vector<uint8_t>& types) {
  // The new order: the variables that stay, then the moved ones.
  std::vector<bool> is_moved(size_t(K) + 1, false);
  for (int v : moved) is_moved[size_t(v)] = true;
  std::vector<int> order;
  std::vector<uint8_t> to_type;
  for (int v = 1; v <= K; ++v)
    if (!is_moved[size_t(v)]) {
      order.push_back(v);
      to_type.push_back(vars_[size_t(v - 1)].type);
    }
  order.insert(order.end(), moved.begin(), moved.end());
  to_type.insert(to_type.end(), types.begin(), types.end());
  std::vector<VariableInfo> next(order.size());
  std::vector<int> position(size_t(K) + 1, 0);
  int offset = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    next[k] = vars_[size_t(order[k] - 1)];
    if (next[k].type != to_type[k]) default_format(to_type[k], next[k].format);
    next[k].type = to_type[k];
    next[k].offset = uint16_t(offset);
    offset += type_width(to_type[k]);
    position[size_t(order[k])] = int(k) + 1;
  }
  if (!widen_records(size_t(offset))) return false;
  std::vector<uint8_t> scratch(size_t(Wmax_), 0);
  for (int i = 1; i <= N; ++i) {
    uint8_t* rec = record(i);
    for (size_t k = 0; k < order.size(); ++k) {
      const VariableInfo& from = vars_[size_t(order[k] - 1)];
      const VariableInfo& to = next[k];
      const uint8_t* cell_from = rec + from.offset;
      uint8_t* cell_to = scratch.data() + to.offset;
      const size_t width = size_t(type_width(to.type));
      if (from.type == to.type) {
        std::memcpy(cell_to, cell_from, width);
      } else if (is_string_type(to.type)) {
        // The text, cut or padded to the new width.
        size_t n = strnlen(reinterpret_cast<const char*>(cell_from), std::min(width, size_t(type_width(from.type))));
        std::memcpy(cell_to, cell_from, n);
        std::memset(cell_to + n, 0, width - n);
      } else {
        store_number_cell(to.type, cell_to, cell_number(from.type, cell_from));
      }
    }
    std::memcpy(rec, scratch.data(), size_t(offset));
  }
  for (int16_t& key : sort_list) key = int16_t(key >= 1 && key <= K ? position[size_t(key)] : 0);
  for (size_t k = 0; k < next.size(); ++k) vars_[k] = next[k];
  return true;
}

void DataSet::get_string(int v, int i, char* buf) const {
  const VariableInfo& d = vars_[size_t(v - 1)];
  if (!is_string_type(d.type)) {
    buf[0] = 0;
    return;
  }
  int w = type_width(d.type);
  std::memcpy(buf, cell(v, i), size_t(w));
  buf[w] = 0;
}

void DataSet::put_string(int v, int i, std::string_view text) {
  const VariableInfo& d = vars_[size_t(v - 1)];
  if (!is_string_type(d.type)) return;
  size_t w = size_t(type_width(d.type));
  uint8_t* p = cell(v, i);
  size_t n = std::min(w, text.size());
  if (n > 0) std::memcpy(p, text.data(), n);
  std::memset(p + n, 0, w - n);
}

void DataSet::swap_observations(int i, int j) {
  permuted_ = std::max({permuted_, size_t(i), size_t(j)});
  std::swap(index_[size_t(i - 1)], index_[size_t(j - 1)]);
}

int DataSet::set_observations(int n) {
  if (make_room(n) != 0) return 901;
  for (int i = N + 1; i <= n; ++i) {
    N = i;
    for (int v = 1; v <= K; ++v) {
      if (is_string(v)) put_string(v, i, {});
      else put_number(v, i, kMissing);
    }
  }
  if (n < N) N = n;
  return 0;
}

int DataSet::remove_observations(const std::vector<uint8_t>& remove) {
  // Kept entries first, in order; the freed records go after them (in no
  // particular order) so that the index stays a permutation of the records.
  // Exchanged in place: large data have no memory to spare for a copy.
  permuted_ = std::max(permuted_, size_t(N));
  size_t kept = 0;
  for (size_t i = 0; i < size_t(N); ++i) {
    if (i + 1 < remove.size() && remove[i + 1]) continue;
    std::swap(index_[kept++], index_[i]);
  }
  const int freed = N - int(kept);
  N = int(kept);
  return freed;
}

void DataSet::clear() {
  K = 0;
  N = 0;
  kind = DataKind::kData;
  label[0] = 0;
  changed = false;
  sort_list.clear();
  reset_index();
  // No cells are left: the records may start again at any width.
  stride_ = 0;
  room_ = 0;
}

}  // namespace korex
