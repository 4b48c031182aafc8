// Several numeric variables read one record at a time: the passes of the
// statistics commands walk the records once, in observation order, instead
// of once per variable. The fields are grouped by storage type so that the
// inner loops need no dispatch per cell; each value is widened exactly as
// DataSet::get_number widens it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "korex/data/dataset.h"
#include "korex/data/storage_type.h"

namespace korex {

class RecordRows {
 public:
  // Slot k of a row holds variable vars[k]; a string variable's slot is
  // left alone (callers fill it with the missing value once).
  RecordRows(const DataSet& data, const std::vector<int>& vars) {
    for (size_t k = 0; k < vars.size(); ++k) {
      const VariableInfo& d = data.var(vars[k]);
      const Field f{d.offset, uint32_t(k)};
      switch (d.type) {
        case kTypeDouble: doubles_.push_back(f); break;
        case kTypeFloat: floats_.push_back(f); break;
        case kTypeLong: longs_.push_back(f); break;
        case kTypeInt: ints_.push_back(f); break;
        case kTypeByte: bytes_.push_back(f); break;
        default: continue;
      }
      extent_ = std::max(extent_, uint32_t(d.offset) + 8);
    }
  }

  // The values of observation obs into row[slot]; true when none is missing.
  bool read(const DataSet& data, int obs, double* row) const { return read_record(data.record(obs), row) == 0; }

  // Rows of observations first..first+count-1, `stride` doubles apart;
  // complete[k] (when given) tells whether row k holds no missing value.
  void read_rows(const DataSet& data, int first, int count, double* rows, size_t stride,
                 uint8_t* complete = nullptr) const {
    for (int k = 0; k < count && k < kAhead; ++k) fetch(data.record(first + k));
    for (int k = 0; k < count; ++k) {
      if (k + kAhead < count) fetch(data.record(first + k + kAhead));
      const uint64_t missing = read_record(data.record(first + k), rows + size_t(k) * stride);
      if (complete != nullptr) complete[k] = missing == 0;
    }
  }

 private:
  struct Field {
    uint32_t offset;
    uint32_t slot;
  };
  std::vector<Field> doubles_, floats_, longs_, ints_, bytes_;
  uint32_t extent_ = 0;  // bytes of a record the fields reach into
  static constexpr int kAhead = 16;

  // Every cache line of a record the fields lie in.
  void fetch(const uint8_t* p) const {
    for (uint32_t at = 0; at < extent_; at += 64) __builtin_prefetch(p + at);
    if (extent_ > 0) __builtin_prefetch(p + extent_ - 1);
  }

  static uint64_t missing_bits() {
    uint64_t bits;
    std::memcpy(&bits, &kMissing, 8);
    return bits;
  }

  // x == missing ? kMissing : double(x), without a branch per cell; returns
  // nonzero when a cell held the missing code.
  template <class T>
  static uint64_t widen(const std::vector<Field>& fields, const uint8_t* p, T missing, double* row) {
    const uint64_t code_bits = missing_bits();
    uint64_t any = 0;
    for (const Field& f : fields) {
      T x;
      std::memcpy(&x, p + f.offset, sizeof x);
      const double d = double(x);
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      const uint64_t is_code = uint64_t(0) - uint64_t(x == missing);
      bits = (bits & ~is_code) | (code_bits & is_code);
      any |= is_code;
      std::memcpy(&row[f.slot], &bits, 8);
    }
    return any;
  }

  uint64_t read_record(const uint8_t* p, double* row) const {
    const uint64_t code_bits = missing_bits();
    uint64_t any = 0;
    for (const Field& f : doubles_) {
      uint64_t bits;
      std::memcpy(&bits, p + f.offset, 8);
      any |= uint64_t(bits == code_bits);
      std::memcpy(&row[f.slot], &bits, 8);
    }
    any |= widen<float>(floats_, p, kFloatMissing, row);
    any |= widen<int32_t>(longs_, p, kLongMissing, row);
    any |= widen<int16_t>(ints_, p, kIntMissing, row);
    any |= widen<int8_t>(bytes_, p, kByteMissing, row);
    return any;
  }
};

}  // namespace korex
