#include "korex/graph/groups.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "korex/data/number_format.h"
#include "korex/data/storage_type.h"
#include "korex/data/value_labels.h"
#include "korex/graph/graph.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

int find_groups(Interp& in, int v, int first, int count, const std::vector<uint8_t>& selected, Groups& groups) {
  groups.group_of.assign(size_t(count), -1);
  bool strings = in.data.is_string(v);
  std::map<double, int> numbers;
  std::map<std::string, int> texts;
  char buf[84];
  for (int i = 0; i < count; ++i) {
    if (!selected[size_t(i)]) continue;
    if (strings) {
      in.data.get_string(v, first + i, buf);
      texts.emplace(buf, 0);
      if (texts.size() > size_t(kMaxByGroups)) return report_error(in, kErrTooManyValues);
    } else {
      numbers.emplace(in.data.get_number(v, first + i), 0);
      if (numbers.size() > size_t(kMaxByGroups)) return report_error(in, kErrTooManyValues);
    }
  }
  int g = 0;
  for (auto& [value, index] : numbers) index = g++, groups.values.push_back(value);
  for (auto& [text, index] : texts) index = g++, groups.strings.push_back(text), groups.values.push_back(index);
  for (int i = 0; i < count; ++i) {
    if (!selected[size_t(i)]) continue;
    if (strings) {
      in.data.get_string(v, first + i, buf);
      groups.group_of[size_t(i)] = texts[buf];
    } else {
      groups.group_of[size_t(i)] = numbers[in.data.get_number(v, first + i)];
    }
  }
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

GridLayout grid_layout(int graphs, int textsize) {
  GridLayout grid;
  grid.graphs = graphs;
  while (grid.k * grid.k < graphs) ++grid.k;
  Region region, caption;
  make_region(region, &caption, kGraphRows, kGraphColumns, textsize);
  cut_strip(region, kBottom, region.char_height, &grid.title_band, &grid.area);
  cut_strip(grid.area, kBottom, region.char_height * 20 / 100, nullptr, &grid.area);
  return grid;
}

Region grid_cell(const GridLayout& grid, int g) {
  Region cell = grid.area;
  int row = g / grid.k, column = g % grid.k;
  int64_t h = grid.area.bottom - grid.area.top, w = grid.area.right - grid.area.left;
  cell.top = grid.area.top + int(h * row / grid.k);
  cell.bottom = grid.area.top + int(h * (row + 1) / grid.k);
  cell.left = grid.area.left + int(w * column / grid.k);
  cell.right = grid.area.left + int(w * (column + 1) / grid.k);
  return cell;
}

}  // namespace korex
