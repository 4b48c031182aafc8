// The one data set in memory: K variables by N observations of fixed-width
// records, reached only through these operations. Observation i lives in
// record index[i-1]; sorting permutes index entries, never records.
#pragma once
#include <cstdint>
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
// conventional far memory shared with the named-block store.
struct MemoryConfig {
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
  int record_width() const { return Wmax_; }  // allocated width
  int used_width() const;                      // W: sum of the widths
  bool uses_ems() const { return memory_.use_ems; }
  int ems_kilobytes() const { return memory_.use_ems ? memory_.ems_pages * 16 : 0; }
  int index_size() const { return int(index_.size()); }
  const std::vector<uint16_t>& observation_index() const { return index_; }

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
  // REQUIRES: the new record width fits the allocated width.
  void move_to_end(const std::vector<int>& moved, const std::vector<uint8_t>& types);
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
  // Raw record of observation i (Wmax bytes) for bulk copies (save/use/sort).
  uint8_t* record(int i) { return &area_[size_t(index_[i - 1]) * Wmax_]; }
  const uint8_t* record(int i) const { return &area_[size_t(index_[i - 1]) * Wmax_]; }
  uint16_t* index_data() { return index_.data(); }

  // Adds observations up to n (new cells missing, strings empty): 0 or 901.
  int set_observations(int n);
  // Copies the whole record of observation `from` over that of `to`; `to`
  // may lie past N (up to M-1), where commands build new observations
  // before they count them.
  void copy_observation(int from, int to) { std::memcpy(record(to), record(from), size_t(Wmax_)); }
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
  std::vector<uint16_t> index_;
  int V_ = 0, M_ = 0, Wmax_ = 0;
  int width_request_ = 0;
  int available_paragraphs(int store_paragraphs) const;
  uint8_t* cell(int v, int i) { return &area_[size_t(index_[i - 1]) * Wmax_ + vars_[v - 1].offset]; }
  const uint8_t* cell(int v, int i) const { return &area_[size_t(index_[i - 1]) * Wmax_ + vars_[v - 1].offset]; }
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

// The innermost operation of every command: kept inline.
inline double DataSet::get_number(int v, int i) const {
  const VariableInfo& d = vars_[size_t(v - 1)];
  return cell_number(d.type, &area_[size_t(index_[size_t(i - 1)]) * size_t(Wmax_) + d.offset]);
}

inline void DataSet::get_numbers(int v, int first, int count, double* out) const {
  const VariableInfo& d = vars_[size_t(v - 1)];
  const uint8_t* base = area_.get() + d.offset;
  const uint16_t* idx = index_.data() + (first - 1);
  const size_t w = size_t(Wmax_);
  switch (d.type) {
    case kTypeDouble:
      for (int k = 0; k < count; ++k) std::memcpy(&out[k], base + idx[k] * w, 8);
      return;
    case kTypeFloat:
      for (int k = 0; k < count; ++k) {
        float f;
        std::memcpy(&f, base + idx[k] * w, 4);
        out[k] = f == kFloatMissing ? kMissing : double(f);
      }
      return;
    default:
      for (int k = 0; k < count; ++k) out[k] = get_number(v, first + k);
  }
}

inline void DataSet::put_numbers(int v, int first, int count, const double* values) {
  const VariableInfo& d = vars_[size_t(v - 1)];
  if (d.type == kTypeDouble) {
    uint8_t* base = area_.get() + d.offset;
    const uint16_t* idx = index_.data() + (first - 1);
    const size_t w = size_t(Wmax_);
    for (int k = 0; k < count; ++k) {
      double x = values[k] != values[k] ? kMissing : values[k];
      std::memcpy(base + idx[k] * w, &x, 8);
    }
    return;
  }
  for (int k = 0; k < count; ++k) put_number(v, first + k, values[k]);
}

}  // namespace korex
