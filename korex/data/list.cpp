// list: the values of variables, a line per observation in a table, or a
// block of name-value pairs per observation in display mode.
#include <algorithm>
#include <cstdio>
#include <string>

#include "korex/commands.h"
#include "korex/data/list.h"
#include "korex/data/number_format.h"
#include "korex/data/value_labels.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

// Prints chosen variables for a range of observations, either as a table row per observation or as
// blocks with three name-value pairs to a line. cmd_list parses the command, picks the form and
// hands it the variables and options. The table form first reads widths and formats into columns
// that header and rows share; the block form works from each variable's format as it goes. Both
// look for an interrupt before testing the if condition, and return 1 when interrupted or when
// printing values reports nonzero.
constexpr int kMaxListed = 255;

// `text` right-aligned in `width` columns (never cut; widths reach 128).
void right_aligned(std::string_view text, int width, std::string& out) {
  // The test comes first because the size_t subtraction would wrap around for text longer than
  // `width`. A 5-letter name in 9 columns gets 4 blanks.
  out.assign(width > int(text.size()) ? size_t(width) - text.size() : 0, ' ');
  out += text;
}

// A value as list shows it, right-aligned in `width`, through `format`.
void value_text(const Interp& in, int v, int i, bool labels, const char* format, int width, std::string& out) {
  const DataSet& data = in.data;
  if (data.is_string(v)) {
    char buf[96];
    data.get_string(v, i, buf);
    right_aligned(buf, width, out);
    return;
  }
  double x = data.get_number(v, i);
  char label[9];
  // A value without a label falls through to its number, so one column can mix labels and numbers.
  if (labels && find_value_label(in, data.var(v).value_label, x, label)) {
    right_aligned(label, width, out);
    return;
  }
  format_number(format, x, out);
}

// What list needs of a variable, read once per command rather than per cell.
struct Column {
  int v;
  int width;
  bool is_string;
  bool labelled;  // names a value-label set and labels are shown
  DisplayFormat format;
};

std::vector<Column> table_columns(const Interp& in, const std::vector<int>& vars, bool labels) {
  const DataSet& data = in.data;
  std::vector<Column> columns;
  for (int v : vars) {
    // Width 9 holds for a variable whose format does not parse; such a column also gets the
    // default DisplayFormat.
    Column col{v, 9, data.is_string(v), false, DisplayFormat{}};
    if (parse_display_format(data.var(v).format, &col.format)) col.width = col.format.width;
    else col.format = DisplayFormat{};
    col.labelled = labels && !col.is_string && data.var(v).value_label[0] != 0;
    columns.push_back(col);
  }
  return columns;
}

// These widths must equal what obs_format prints in list_table, or the names shift off their
// values: "%3d. " takes 5 characters, and a `last` of 1000 moves both to 6.
int obs_blanks_for(int last) { return last > 9999 ? 7 : last > 999 ? 6 : 5; }

int print_header(Interp& in, const std::vector<Column>& columns, bool show_obs, int last) {
  Console& c = in.console;
  std::string line, value;
  LevelGuard g(c, kLevelHeading);
  c.newline();
  if (show_obs) line.assign(size_t(obs_blanks_for(last)), ' ');
  for (const Column& col : columns) {
    right_aligned(in.data.var(col.v).name, col.width, value);
    line += value;
    line += "  ";
  }
  line += '\n';
  return c.print(line) ? 1 : 0;
}

}  // namespace

int list_header(Interp& in, const std::vector<int>& vars, bool show_obs, int last) {
  // The labels argument has no effect here, since the header reads just the variable and width of
  // each column.
  return print_header(in, table_columns(in, vars, true), show_obs, last);
}

int list_table(Interp& in, const std::vector<int>& vars, int first, int last, bool use_if, bool show_obs,
               bool labels) {
  Console& c = in.console;
  const DataSet& data = in.data;
  // Chosen by `last` rather than by the current observation, so that all rows of one table start
  // their values in the same column.
  const char* obs_format = last > 9999 ? "%5d. " : last > 999 ? "%4d. " : "%3d. ";
  std::string line, value;
  std::vector<Column> columns = table_columns(in, vars, labels);
  if (print_header(in, columns, show_obs, last)) return 1;
  char cell[160];
  for (int i = first; i <= last; ++i) {
    if (in.interrupted()) return 1;
    if (use_if && !eval_condition(in, i)) continue;
    if (show_obs) {
      char buf[16];
      std::snprintf(buf, sizeof buf, obs_format, i);
      LevelGuard g(c, kLevelHeading);
      c.print(buf);
    }
    line.clear();
    for (const Column& col : columns) {
      // Strings and labelled numbers need a lookup per cell; plain numbers take the other branch,
      // which uses the format already parsed and a stack buffer.
      if (col.is_string || col.labelled) {
        value_text(in, col.v, i, labels, data.var(col.v).format, col.width, value);
        line += value;
      } else {
        double x = data.get_number(col.v, i);
        size_t n = format_number(col.format, x, cell, sizeof cell);
        // format_number returns the full length even when the text did not fit, so n below the
        // buffer size proves the cell is whole. 1e200 under "%9.0f" needs 201 characters and is
        // formatted again into a string.
        if (n < sizeof cell) {
          line.append(cell, n);
        } else {  // a wide f form of a huge number
          format_number(col.format, x, value);
          line += value;
        }
      }
      line += "  ";
    }
    line += '\n';
    LevelGuard g(c, kLevelResult);
    if (c.print(line)) return 1;
  }
  return 0;
}

namespace {

// Each pair takes 25 columns for names of up to 8 characters: 4 blanks, the name in 8, a blank and
// the value in 12.
int list_display(Interp& in, const std::vector<int>& vars, bool labels) {
  Console& c = in.console;
  const ParseResults& r = in.parse;
  std::string value;
  char buf[160];
  for (int i = r.first; i <= r.last; ++i) {
    if (in.interrupted()) return 1;
    if (r.if_given && !eval_condition(in, i)) continue;
    {
      LevelGuard g(c, kLevelHeading);
      c.newline();
      std::snprintf(buf, sizeof buf, "Observation %d\n", i);
      c.print(buf);
      c.newline();
    }
    bool previous_cut = false;
    int on_line = 0;
    for (size_t k = 0; k < vars.size(); ++k) {
      int v = vars[k];
      const VariableInfo& d = in.data.var(v);
      {
        LevelGuard g(c, kLevelHeading);
        // A cut string ran two columns over with its "..", so the next pair on the same line
        // starts with two blanks instead of four and stays aligned.
        std::snprintf(buf, sizeof buf, "%s%8s ", previous_cut && on_line > 0 ? "  " : "    ", d.name);
        c.print(buf);
      }
      previous_cut = false;
      if (in.data.is_string(v)) {
        char s[96];
        in.data.get_string(v, i, s);
        std::string_view text = s;
        // Exactly 12 characters still fit; 13 or more show the first 12 and "..".
        bool cut = text.size() > 12;
        std::snprintf(buf, sizeof buf, "%12.12s%s", s, cut ? ".." : "");
        value = buf;
        previous_cut = cut;
      } else {
        std::string format = "%12.0g";
        std::string_view f = d.format;
        size_t point = f.find('.');
        // Keeps the decimals and letter of an f or g format but forces 12 columns: "%9.2f" becomes
        // "%12.2f". Other formats show as "%12.0g".
        if (!f.empty() && (f.back() == 'f' || f.back() == 'g') && point != std::string_view::npos)
          format = "%12" + std::string(f.substr(point));
        value_text(in, v, i, labels, format.c_str(), 12, value);
      }
      ++on_line;
      // Seven variables give lines of three, three and one; the last variable closes its line even
      // when it is not full.
      bool end = on_line == 3 || k + 1 == vars.size();
      if (end) value += '\n';
      LevelGuard g(c, kLevelResult);
      if (c.print(value)) return 1;
      if (end) {
        on_line = 0;
        previous_cut = false;
      }
    }
    LevelGuard g(c, kLevelResult);
    if (c.newline()) return 1;
  }
  return 0;
}

}  // namespace

int cmd_list(Interp& in, int) {
  SyntaxDeclaration& d = in.decl;
  d.options = true;
  d.by_allowed = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  if (in.by_state != 0) reset_options(in);
  std::vector<int> vars = in.parse.varlist;
  if (vars.size() > size_t(kMaxListed)) return report_error(in, kErrTooManyVariables);
  bool labels = switch_option(in, "label", 1, 1) == 1;
  bool show_obs = switch_option(in, "obs", 1, 1) == 1;
  // Seven or more variables pass 1 as the last argument, six or fewer pass 0; a result of 1
  // selects the block form.
  bool display = switch_option(in, "display", 1, vars.size() > 6 ? 1 : 0) == 1;
  if ((rc = check_options(in)) != 0) return rc;
  // Must come before the first eval_condition, which both forms call for each observation when an
  // if condition is given.
  if (in.parse.if_given) begin_evaluation(in.if_expr);
  return display ? list_display(in, vars, labels)
                 : list_table(in, vars, in.parse.first, in.parse.last, in.parse.if_given, show_obs, labels);
}

}  // namespace korex
