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

  // The values of observation obs into row[slot].
  void read(const DataSet& data, int obs, double* row) const { read_record(data.record(obs), row); }

  // Rows of observations first..first+count-1, `stride` doubles apart.
  void read_rows(const DataSet& data, int first, int count, double* rows, size_t stride) const {
    for (int k = 0; k < count && k < kAhead; ++k) fetch(data.record(first + k));
    for (int k = 0; k < count; ++k) {
      if (k + kAhead < count) fetch(data.record(first + k + kAhead));
      read_record(data.record(first + k), rows + size_t(k) * stride);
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

  template <class T>
  static void widen(const std::vector<Field>& fields, const uint8_t* p, T missing, double* row) {
    for (const Field& f : fields) {
      T x;
      std::memcpy(&x, p + f.offset, sizeof x);
      row[f.slot] = x == missing ? kMissing : double(x);
    }
  }

  void read_record(const uint8_t* p, double* row) const {
    for (const Field& f : doubles_) std::memcpy(&row[f.slot], p + f.offset, 8);
    widen<float>(floats_, p, kFloatMissing, row);
    widen<int32_t>(longs_, p, kLongMissing, row);
    widen<int16_t>(ints_, p, kIntMissing, row);
    widen<int8_t>(bytes_, p, kByteMissing, row);
  }
};

}  // namespace korex
