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
inline int next_shuffle_position(uint32_t& state, int first, int n) {
  state = uint32_t((uint64_t(68969) * state) & 0x7fffffffu);
  uint32_t h = state >> 16;
  return first + int((uint64_t(h) * uint64_t(n)) / 32768u);
}

// Puts observations first..last in ascending order of `keys` (variable
// numbers, major first): already ordered ranges are left alone, descending
// ones reversed, others shuffled and quicksorted. The sort list is emptied
// when the range holds two unequal neighbours and becomes `keys` when the
// range is the whole data set. Returns 0, or 1 after an interruption (the
// observations stay as far as they were moved).
[[nodiscard]] int sort_observations(Interp& in, const std::vector<int>& keys, int first, int last);

}  // namespace korex
