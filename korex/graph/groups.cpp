/*
 * Turns a variable's selected values into numbered groups and divides the frame into cells for
 * their graphs. Collecting leaves the distinct values sorted, and a group's number is its position
 * in that order, so lookups and titles need a Groups already filled from the same variable. The
 * grid works apart from this: grid_layout fixes the area and cells per side, from which grid_cell
 * derives a cell.
 */
#include "korex/graph/groups.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string_view>

#include "korex/data/number_format.h"
#include "korex/data/storage_type.h"
#include "korex/data/value_labels.h"
#include "korex/graph/graph.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

static_assert(kMaxByGroups < (1 << 15), "group numbers are kept in 16 bits");

int collect_groups(Interp& in, int v, int first, int count, const std::function<bool(int)>& selected,
                   Groups& groups) {
  groups.values.clear();
  groups.strings.clear();
  bool strings = in.data.is_string(v);
  std::set<double> numbers;
  std::set<std::string, std::less<>> texts;
  char buf[84];
  // Data sorted by the groups come in runs: a value like the last one met
  // is known already.
  double last = 0;
  // Without this flag a first value of 0 would equal the initial last and never be inserted.
  bool have_last = false;
  for (int i = 0; i < count; ++i) {
    if (!selected(i)) continue;
    if (strings) {
      in.data.get_string(v, first + i, buf);
      if (texts.find(std::string_view(buf)) == texts.end()) texts.emplace(buf);
      if (texts.size() > size_t(kMaxByGroups)) return report_error(in, kErrTooManyValues);
    } else {
      const double x = in.data.get_number(v, first + i);
      if (have_last && x == last) continue;
      numbers.insert(x);
      last = x;
      have_last = true;
      if (numbers.size() > size_t(kMaxByGroups)) return report_error(in, kErrTooManyValues);
    }
  }
  // The lists are filled only after the whole range is read, so an error leaves both empty.
  groups.values.assign(numbers.begin(), numbers.end());
  for (const std::string& text : texts) {
    // A string group gets its own index as value, so values.size() counts the groups for both
    // kinds.
    groups.values.push_back(double(groups.strings.size()));
    groups.strings.push_back(text);
  }
  return 0;
}

int group_of_observation(Interp& in, int v, const Groups& groups, int obs) {
  if (in.data.is_string(v)) {
    char buf[84];
    in.data.get_string(v, obs, buf);
    return int(std::lower_bound(groups.strings.begin(), groups.strings.end(), std::string_view(buf)) -
               groups.strings.begin());
  }
  double x = in.data.get_number(v, obs);
  // An absent value goes undetected: with groups 1, 3, 7, the value 3 gives 1 but 5 gives 2.
  return int(std::lower_bound(groups.values.begin(), groups.values.end(), x) - groups.values.begin());
}

int find_groups(Interp& in, int v, int first, int count, const std::vector<uint8_t>& selected, Groups& groups) {
  groups.group_of.assign(size_t(count), -1);
  int rc = collect_groups(in, v, first, count, [&](int i) { return selected[size_t(i)] != 0; }, groups);
  if (rc != 0) return rc;
  for (int i = 0; i < count; ++i)
    if (selected[size_t(i)]) groups.group_of[size_t(i)] = int16_t(group_of_observation(in, v, groups, first + i));
  return 0;
}

std::string group_title(Interp& in, int v, const Groups& groups, int g) {
  if (!groups.strings.empty()) return groups.strings[size_t(g)];
  double x = groups.values[size_t(g)];
  char label[16] = {};
  const VariableInfo& info = in.data.var(v);
  if (info.value_label[0] != 0 && find_value_label(in, info.value_label, x, label)) return label;
  std::string text;
  format_number(info.format, x, text);
  return std::string(trim_blanks(text));
}

// The side k is the smallest whose square holds all graphs, so 5 graphs give 3; starting at 1
// keeps it a valid divisor for grid_cell.
GridLayout grid_layout(int graphs, int textsize) {
  GridLayout grid;
  grid.graphs = graphs;
  while (grid.k * grid.k < graphs) ++grid.k;
  Region region, caption;
  // Asking for a caption makes make_region cut that strip off the bottom, which keeps the grid
  // clear of it.
  make_region(region, &caption, kGraphRows, kGraphColumns, textsize);
  cut_strip(region, kBottom, region.char_height, &grid.title_band, &grid.area);
  cut_strip(grid.area, kBottom, region.char_height * 20 / 100, nullptr, &grid.area);
  return grid;
}

Region grid_cell(const GridLayout& grid, int g) {
  Region cell = grid.area;
  int row = g / grid.k, column = g % grid.k;
  // Edges are computed from the full extent, so neighbouring cells share them and rounding leaves
  // no gaps: height 100 with k = 3 gives offsets 0, 33, 66, 100.
  int64_t h = grid.area.bottom - grid.area.top, w = grid.area.right - grid.area.left;
  cell.top = grid.area.top + int(h * row / grid.k);
  cell.bottom = grid.area.top + int(h * (row + 1) / grid.k);
  cell.left = grid.area.left + int(w * column / grid.k);
  cell.right = grid.area.left + int(w * (column + 1) / grid.k);
  return cell;
}

}  // namespace korex
