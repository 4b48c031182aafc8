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
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
    // Two floats side by side in the record and in the row are widened
    // together.
    std::vector<Field> single;
    for (size_t k = 0; k < floats_.size(); ++k) {
      const bool pair = k + 1 < floats_.size() && floats_[k + 1].offset == floats_[k].offset + 4 &&
                        floats_[k + 1].slot == floats_[k].slot + 1;
      if (pair) float_pairs_.push_back(floats_[k++]);
      else single.push_back(floats_[k]);
    }
    floats_.swap(single);
#endif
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
  std::vector<Field> float_pairs_;  // the first of two floats widened together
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
#if defined(__SSE2__)
    const __m128 float_code = _mm_set1_ps(kFloatMissing);
    const __m128d code = _mm_set1_pd(kMissing);
    __m128d pairs_missing = _mm_setzero_pd();
    for (const Field& f : float_pairs_) {
      double both;  // the eight bytes of the two floats, wherever they lie
      std::memcpy(&both, p + f.offset, 8);
      const __m128 x = _mm_castpd_ps(_mm_set_sd(both));
      const __m128 is_code = _mm_cmpeq_ps(x, float_code);
      const __m128d wide_code = _mm_castps_pd(_mm_unpacklo_ps(is_code, is_code));
      const __m128d d = _mm_cvtps_pd(x);
      _mm_storeu_pd(&row[f.slot], _mm_or_pd(_mm_andnot_pd(wide_code, d), _mm_and_pd(wide_code, code)));
      pairs_missing = _mm_or_pd(pairs_missing, wide_code);
    }
    any |= uint64_t(_mm_movemask_pd(pairs_missing));
#endif
    any |= widen<float>(floats_, p, kFloatMissing, row);
    any |= widen<int32_t>(longs_, p, kLongMissing, row);
    any |= widen<int16_t>(ints_, p, kIntMissing, row);
    any |= widen<int8_t>(bytes_, p, kByteMissing, row);
    return any;
  }
};

}  // namespace korex
