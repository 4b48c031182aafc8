// Integer geometry helpers used throughout the utilities.
#pragma once

#include <cmath>
#include <cstdint>

namespace graphcore {

// Rounded scaling a*b/c: ((2ab) div c + 1) div 2 with division toward zero;
// for non-negative values a*b/c rounded half up. The intermediate is kept in
// 64 bits so that large operands cannot overflow, and the result is limited
// to the 32-bit range. c = 0 gives 0 rather than a trap.
constexpr std::int32_t rs(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) return 0;
  std::int64_t v = (2 * static_cast<std::int64_t>(a) * b / c + 1) / 2;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// Rounds half away from zero, as the drawing code does for aspect scaling.
inline std::int32_t round_away(double x) {
  double r = x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5);
  if (r > 2147483647.0) return INT32_MAX;
  if (r < -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(r);
}

}  // namespace graphcore
