// The one data set in memory: K variables by N observations of fixed-width
// records, reached only through these operations. Observation i lives in
// record index[i-1]; sorting permutes index entries, never records.
#pragma once
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "korex/data/storage_type.h"
#include "platform/memory.h"

namespace korex {

class BlockStore;

struct VariableInfo {
  char name[9] = {};
  uint8_t type = kTypeFloat;
  uint16_t offset = 0;
  char format[7] = {};
  char value_label[9] = {};
};

enum class DataKind : int { kData = 1, kCrossproduct = 2 };

// find_variable modes.
enum class LookupMode {
  kExisting,         // abbreviations allowed; not found is an error
  kExistingOrNext,   // as kExisting, but an unknown name returns K+1
  kNew,              // exact names only; an existing name is an error; unknown returns K+1
};

// Memory arrangement: emulated expanded memory (the default) or the
// conventional far memory shared with the named-block store. In large-data
// mode the store lives apart and the observation capacity is bounded only by
// the machine's memory (and 2^31-1); the other limits stay as they are.
struct MemoryConfig {
  bool large = false;
  bool use_ems = true;
  int ems_pages = 416;                   // 16 KB pages allocated
  int conventional_paragraphs = 36000;   // far memory when EMS is off
  int near_reserve_bytes = 17000;        // 2 * work buffer + 3000
};

class DataSet {
 public:
  DataSet();

  // --- layout ----------------------------------------------------------
  // Sets up the memory; with EMS the store lives apart, otherwise it shares
  // the data area and `store` reports its growth through its callbacks.
  void attach(const MemoryConfig& memory, BlockStore* store);
  // The layout rule: requests of 0 mean "not given". Returns true on success.
  bool layout(int maxvar_request, int width_request, int maxobs_request);
  // A settings change: refuses while variables exist (4), else lays out or
  // restores the previous layout (1000, 9999). Returns a return code.
  int relayout(int maxvar_request, int width_request, int maxobs_request);

  int max_variables() const { return V_; }    // V (user commands may create V-1)
  int max_observations() const { return M_; } // M (a data set holds at most M-1)
  int record_width() const { return Wmax_; }  // allocated width (the limit of W)
  int used_width() const;                      // W: sum of the widths
  bool uses_ems() const { return memory_.use_ems; }
  int ems_kilobytes() const { return memory_.use_ems ? memory_.ems_pages * 16 : 0; }
  bool large_mode() const { return memory_.large; }
  int index_size() const { return int(index_entries_); }
  // Entries set up so far (the whole index outside large-data mode): every
  // record number in the index lies below this.
  int index_extent() const { return int(index_ready_); }
  const uint32_t* observation_index() const { return index_; }
  // Readies observations 1..n for writing (n may pass N; commands build new
  // observations before they count them): 0, or 901 when n reaches the
  // capacity or the machine cannot give the memory.
  int make_room(long n);

  // --- header ----------------------------------------------------------
  int K = 0;  // variables
  int N = 0;  // observations
  DataKind kind = DataKind::kData;
  char label[32] = {};
  bool changed = false;
  std::vector<int16_t> sort_list;  // variable numbers of the sort keys, major first (no terminator)

  bool is_xp() const { return kind != DataKind::kData; }

  // --- variables -------------------------------------------------------
  VariableInfo& var(int v) { return vars_[v - 1]; }
  const VariableInfo& var(int v) const { return vars_[v - 1]; }
  uint8_t type(int v) const { return vars_[v - 1].type; }
  bool is_string(int v) const { return is_string_type(vars_[v - 1].type); }

  // Appends a slot; 902 when K already equals V-1 (V when `temporary`) or the
  // record would pass Wmax. Returns 0 or the return code (no message printed).
  int add_variable(uint8_t code, bool temporary = false);
  // The limits add_variable checks, with nothing added or moved: 0 or 902.
  // Commands that only need to know a work variable would fit ask this, so
  // that large data are not widened for a variable never stored.
  int room_for_variable(uint8_t code, bool temporary = false) const;
  // A user-created variable: name checks are the caller's (find_variable),
  // this copies the name, clears the labels and sets the default format.
  int new_variable(std::string_view name, uint8_t code, bool temporary = false);
  // Drops the variables whose numbers are flagged; recomputes offsets. Cells
  // of the remaining variables are moved so that records stay consistent.
  void drop_variables(const std::vector<bool>& drop_flags);
  // Moves the variables `moved` (distinct numbers) after all the others, in
  // that order, each stored with the type of the same place in `types`:
  // numbers through the narrowing of put_number, strings cut or padded to
  // their new width. A variable whose type changes gets its type's default
  // format. The sort keys follow their variables.
  // REQUIRES: the new record width fits the allocated width. False (nothing
  // changed) when the machine cannot give the memory of wider records.
  [[nodiscard]] bool move_to_end(const std::vector<int>& moved, const std::vector<uint8_t>& types);
  // Sets K back (rollback of variables created during a failed parse).
  void truncate_variables(int k);
  void recompute_offsets();
  static void default_format(uint8_t code, char* format);

  // Name lookup (no messages): returns v >= 1, K+1 (see modes), or a negative
  // error: -kLookupBadName, -kLookupReserved, -kLookupExists, -kLookupAmbiguous,
  // -kLookupNotFound, -kLookupNoVariables.
  int find_variable(std::string_view name, LookupMode mode) const;

  // --- cells (v and i are 1-based) ---------------------------------------
  double get_number(int v, int i) const;
  void put_number(int v, int i, double x);
  // Copies the cell and a NUL into buf (at least width+1 bytes; 81 always suffices).
  void get_string(int v, int i, char* buf) const;
  // Copies exactly the width, padding a shorter text with NULs.
  void put_string(int v, int i, std::string_view text);
  // Bulk forms for the column loops of commands: the values of observations
  // first..first+count-1, widened and narrowed exactly as one cell at a time.
  void get_numbers(int v, int first, int count, double* out) const;
  void put_numbers(int v, int first, int count, const double* values);
  void swap_observations(int i, int j);
  // Raw record of observation i (at least W bytes) for bulk copies (save/use/sort).
  uint8_t* record(int i) { return &area_[size_t(index_[i - 1]) * stride_]; }
  const uint8_t* record(int i) const { return &area_[size_t(index_[i - 1]) * stride_]; }
  // Distance between records in the data area: W and a little room for new
  // variables, at most Wmax. Records are spread wider only when a variable
  // needs it, so memory follows the data, not the limit.
  size_t record_stride() const { return stride_; }
  // The record numbered r (the index's entries) lies at record_area() + r * record_stride().
  const uint8_t* record_area() const { return area_.get(); }
  uint8_t* record_area() { return area_.get(); }
  // Bytes past W in every record that hold no data: a command may keep a
  // few bytes of each observation there while it runs (no cell reads them,
  // and a new variable's cells are written before they are read).
  size_t record_room() const { return stride_ - size_t(used_width()); }
  uint8_t* room(int i) { return record(i) + used_width(); }
  // Spreads the records for a record of `width` bytes (and the usual room
  // beyond it) before the variables are added; false without the memory.
  bool reserve_record_width(int width) { return widen_records(size_t(width)); }
  // For reorderings of observations 1..N.
  uint32_t* index_data() {
    permuted_ = std::max(permuted_, size_t(N));
    return index_;
  }

  // Adds observations up to n (new cells missing, strings empty): 0 or 901.
  int set_observations(int n);
  // Copies the whole record of observation `from` over that of `to`; `to`
  // may lie past N (up to M-1), where commands build new observations
  // before they count them.
  void copy_observation(int from, int to) { std::memcpy(record(to), record(from), stride_); }
  // Removes the observations i (1..N) whose remove[i] is nonzero; the others
  // close up in their order. Only index entries move. Returns how many went.
  int remove_observations(const std::vector<uint8_t>& remove);
  // Empties memory: N = K = 0, kind data, label empty, changed clear, sort cleared,
  // index identity. Labels in the store are the caller's to drop.
  void clear();
  void reset_index();

  // Observation capacity left when the store would use `store_paragraphs`
  // (conventional memory); EMS capacity does not depend on the store.
  int capacity_for_store(int store_paragraphs) const;

 private:
  MemoryConfig memory_;
  BlockStore* store_ = nullptr;
  std::vector<VariableInfo> vars_;
  platform::LargeBlock area_;
  platform::LargeBlock index_block_;
  uint32_t* index_ = nullptr;
  size_t index_entries_ = 0;  // entries allocated (M in large-data mode)
  size_t index_ready_ = 0;    // entries set to the identity so far
  size_t permuted_ = 0;       // entries that may have moved since the identity
  int V_ = 0, M_ = 0, Wmax_ = 0;
  size_t stride_ = 0;
  size_t room_ = 0;  // observations readied for writing: records past them hold no data
  int width_request_ = 0;
  long available_paragraphs(int store_paragraphs) const;
  bool extend_index(size_t n);
  bool widen_records(size_t width);
  uint8_t* cell(int v, int i) { return &area_[size_t(index_[i - 1]) * stride_ + vars_[v - 1].offset]; }
  const uint8_t* cell(int v, int i) const { return &area_[size_t(index_[i - 1]) * stride_ + vars_[v - 1].offset]; }
  bool on_store_grow(int used_paragraphs);
};

// Writes x into a numeric cell of type `code` at p, narrowed as put_number does.
void store_number_cell(uint8_t code, uint8_t* p, double x);

enum LookupError {
  kLookupBadName = 1,      // name error kind 1
  kLookupReserved = 2,     // kind 2
  kLookupExists = 3,       // kind 3
  kLookupAmbiguous = 4,    // kind 4
  kLookupNotFound = 5,     // kind 5
  kLookupNoVariables = 6,  // internal error 111
};

// The name rules: 1..8 characters, first a letter or '_', none of the
// forbidden characters. Reserved words may not name new variables.
bool is_valid_name(std::string_view name);
bool is_reserved_word(std::string_view name);

// Records fetched ahead by the column loops.
inline constexpr int kPrefetchAhead = 16;

// The innermost operation of every command: kept inline.
inline double DataSet::get_number(int v, int i) const {
  const VariableInfo& d = vars_[size_t(v - 1)];
  return cell_number(d.type, &area_[size_t(index_[size_t(i - 1)]) * stride_ + d.offset]);
}

// One column of cells of type T, widened to doubles (T's missing code
// becomes the missing value). One cell per record: the records are fetched
// ahead, since a column walk touches a new cache line at every cell.
template <class T>
inline void gather_cells(const uint8_t* base, const uint32_t* idx, size_t w, int count, T missing,
                         double* out) {
  for (int k = 0; k < count && k < kPrefetchAhead; ++k) __builtin_prefetch(base + size_t(idx[k]) * w);
  for (int k = 0; k < count; ++k) {
    if (k + kPrefetchAhead < count) __builtin_prefetch(base + size_t(idx[k + kPrefetchAhead]) * w);
    T x;
    std::memcpy(&x, base + size_t(idx[k]) * w, sizeof x);
    out[k] = x == missing ? kMissing : double(x);
  }
}

inline void DataSet::get_numbers(int v, int first, int count, double* out) const {
  const VariableInfo& d = vars_[size_t(v - 1)];
  const uint8_t* base = area_.get() + d.offset;
  const uint32_t* idx = index_ + (first - 1);
  const size_t w = stride_;
  switch (d.type) {
    case kTypeDouble: gather_cells<double>(base, idx, w, count, kMissing, out); return;
    case kTypeFloat: gather_cells<float>(base, idx, w, count, kFloatMissing, out); return;
    case kTypeLong: gather_cells<int32_t>(base, idx, w, count, kLongMissing, out); return;
    case kTypeInt: gather_cells<int16_t>(base, idx, w, count, kIntMissing, out); return;
    case kTypeByte: gather_cells<int8_t>(base, idx, w, count, kByteMissing, out); return;
    default:
      for (int k = 0; k < count; ++k) out[k] = get_number(v, first + k);
  }
}

inline void DataSet::put_numbers(int v, int first, int count, const double* values) {
  const VariableInfo& d = vars_[size_t(v - 1)];
  if (d.type == kTypeDouble) {
    uint8_t* base = area_.get() + d.offset;
    const uint32_t* idx = index_ + (first - 1);
    const size_t w = stride_;
    for (int k = 0; k < count; ++k) {
      double x = values[k] != values[k] ? kMissing : values[k];
      std::memcpy(base + size_t(idx[k]) * w, &x, 8);
    }
    return;
  }
  if (d.type == kTypeFloat) {
    // Floats, the default type of new variables, narrowed in one pass.
    uint8_t* base = area_.get() + d.offset;
    const uint32_t* idx = index_ + (first - 1);
    for (int k = 0; k < count; ++k) {
      const float f = float_cell(values[k]);
      std::memcpy(base + size_t(idx[k]) * stride_, &f, sizeof f);
    }
    return;
  }
  for (int k = 0; k < count; ++k) put_number(v, first + k, values[k]);
}

}  // namespace korex
