// Sorting observations: only observation-index entries move, never records.
#pragma once
#include <cstdint>
#include <vector>

namespace korex {

struct Interp;

// The sort command's own shuffle generator (its state is Interp::sort_shuffle,
// 1001 at start-up and carried over from one sort to the next): X becomes
// 68969 X mod 2^31, and the position drawn in first..first+n-1 comes from
// the upper 15 bits of X.
inline constexpr uint32_t kShuffleMultiplier = 68969;

inline uint32_t next_shuffle_state(uint32_t state) {
  return uint32_t((uint64_t(kShuffleMultiplier) * state) & 0x7fffffffu);
}

// The multiplier raised to the power k, mod 2^31: k steps at once.
constexpr uint32_t shuffle_multiplier_power(int k) {
  uint64_t m = 1;
  for (int i = 0; i < k; ++i) m = (m * kShuffleMultiplier) & 0x7fffffffu;
  return uint32_t(m);
}

inline int shuffle_position(uint32_t state, int first, int n) {
  const uint32_t h = state >> 16;
  return first + int((uint64_t(h) * uint64_t(n)) / 32768u);
}

inline int next_shuffle_position(uint32_t& state, int first, int n) {
  state = next_shuffle_state(state);
  return shuffle_position(state, first, n);
}

// Puts observations first..last in ascending order of `keys` (variable
// numbers, major first): already ordered ranges are left alone, descending
// ones reversed, others shuffled and quicksorted. The sort list is emptied
// when the range holds two unequal neighbours and becomes `keys` when the
// range is the whole data set. Returns 0, or 1 after an interruption (the
// observations stay as far as they were moved).
[[nodiscard]] int sort_observations(Interp& in, const std::vector<int>& keys, int first, int last);

}  // namespace korex
