// Integer geometry helpers of the printer utility.
#pragma once

#include <cstdint>

#include "graphcore/rounding.h"

namespace rastik {

using graphcore::rs;
using graphcore::round_away;

// Dot coordinates are kept within +-1e9: far outside any page, yet sums and
// differences of two of them still fit 32 bits.
inline constexpr int64_t kFarDots = 1000000000;

inline int32_t clamp_dots(int64_t v) {
  return static_cast<int32_t>(v > kFarDots ? kFarDots : v < -kFarDots ? -kFarDots : v);
}

// Converts a double to dots, truncating, saturating far outside any page so
// that absurd frame mappings cannot overflow.
inline int32_t to_dots(double v) {
  if (!(v == v)) return 0;
  if (v > double(kFarDots)) return static_cast<int32_t>(kFarDots);
  if (v < -double(kFarDots)) return static_cast<int32_t>(-kFarDots);
  return static_cast<int32_t>(v);
}

}  // namespace rastik
