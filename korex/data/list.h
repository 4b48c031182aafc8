// The table form of list, for the commands that show observations as list
// does (input shows the header, modify each observation it asks about).
#pragma once
#include <vector>

namespace korex {

struct Interp;

// The header alone: an empty line, the observation-number blanks (5, 6 or 7
// by `last`) and each name right-aligned in its format's width. Returns 1
// when interrupted.
int list_header(Interp& in, const std::vector<int>& vars, bool show_obs, int last);
// Header and one line per observation first..last (those satisfying the
// compiled if condition when `use_if`). Returns 0, or 1 when interrupted.
int list_table(Interp& in, const std::vector<int>& vars, int first, int last, bool use_if, bool show_obs, bool labels);

}  // namespace korex
