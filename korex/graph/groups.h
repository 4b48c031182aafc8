// By-groups of the graph styles: the groups of a variable's values over the
// selected observations and the grid of small graphs they are drawn in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "korex/graph/layout.h"

namespace korex {

struct Interp;

struct Groups {
  std::vector<double> values;          // numeric groups, ascending
  std::vector<std::string> strings;    // string groups, ascending
  std::vector<int16_t> group_of;       // per observation of the range, -1 when not selected (groups < 2^15)
};

// Groups of variable v over observations first .. first+count-1 that are
// selected. More than 400 groups is error 134 (too many values).
int find_groups(Interp& in, int v, int first, int count, const std::vector<uint8_t>& selected, Groups& groups);
// The groups alone, without the per-observation table: `selected(i)` tells
// whether observation first+i takes part. 0 or error 134.
int collect_groups(Interp& in, int v, int first, int count, const std::function<bool(int)>& selected,
                   Groups& groups);
// The group (0-based) of observation obs, whose value must be among the groups.
int group_of_observation(Interp& in, int v, const Groups& groups, int obs);
// The title of group g: its value label, or its value in the variable's format.
std::string group_title(Interp& in, int v, const Groups& groups, int g);

struct GridLayout {
  int graphs = 0;
  int k = 1;             // cells per row and column
  Region title_band;     // "Graphs by ..." / "Histograms by ..."
  Region area;           // the cells' area
};
GridLayout grid_layout(int graphs, int textsize);
// Cell g (0-based), in row order.
Region grid_cell(const GridLayout& grid, int g);

}  // namespace korex
