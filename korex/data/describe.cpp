// describe: the shape and the variables of the data in memory, or of a data
// file on disk (describe using) without loading it.
#include <cstdio>
#include <string>

#include "korex/commands.h"
#include "korex/data/datafile.h"
#include "korex/interp/interp.h"
#include "korex/interp/macros.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

constexpr int kErrFileNotFound = 601;
constexpr int kErrNotKorexFormat = 610;
constexpr int kMaxDescribedVariables = 400;  // describe using refuses files with more
constexpr int kMaxShownFileName = 80;

// Sets every result slot to missing, so a slot that a run does not fill, or does not reach before
// an error return, reads as missing instead of keeping an earlier command's value.
void clear_results(Interp& in) {
  for (double& r : in.result_table) r = kMissing;
}

// One variable line: number, name, type, display format, value-label name
// and variable label. Returns the interrupt flag.
bool print_variable_line(Interp& in, int number, const char* name, uint8_t type, const char* format,
                         const char* value_label, const char* label) {
  char type_text[8];
  char line[160];
  std::snprintf(line, sizeof line, "%3d. %-12s %-6s %-8s %-9s", number, name, type_name(type, type_text), format,
                value_label);
  bool stop = in.console.print_at(kLevelHeading, line);
  // The print call stands left of the || so that the label is still written after an interrupt was
  // seen, and the flag from any of the three calls reaches the caller. With the operands swapped,
  // a stop would skip the print.
  stop = in.console.print_at(kLevelResult, label) || stop;
  return in.console.print_at(kLevelResult, "\n") || stop;
}

// With no sort keys the heading still appears, followed by an empty list.
void print_sorted_by(Interp& in, const std::vector<std::string>& names) {
  in.console.print_at(kLevelHeading, "Sorted by:  ");
  for (const std::string& n : names) in.console.print_at(kLevelResult, n + "  ");
  in.console.print_at(kLevelResult, "\n");
}

// The results are filled before anything is printed, so they are complete even when the listing is
// interrupted. A given varlist limits the output to the variable lines; the short form drops those
// lines but keeps the header and sort order.
int describe_memory(Interp& in, bool short_form, bool detail) {
  const DataSet& data = in.data;
  const bool whole = !in.parse.varlist_given;
  clear_results(in);
  in.result_table[1] = data.N;
  in.result_table[2] = data.K;
  in.result_table[3] = data.used_width();
  // The capacities count one more than a data set may hold, so with M = 1001 the result and the
  // header both show 1000.
  in.result_table[4] = data.max_observations() - 1;
  in.result_table[5] = data.max_variables() - 1;
  in.result_table[6] = data.record_width();
  Console& c = in.console;
  if (whole) {
    std::string header = data.is_xp() ? "crossproduct (xp)" : "data";
    std::string file = macro_or_empty(in, kFileNameMacro);
    // A name of 80 or more characters is left out whole, not cut; one of 79 still shows.
    if (!file.empty() && file.size() < size_t(kMaxShownFileName)) header += " from " + file;
    c.print_at(kLevelHeading, "Contains ");
    c.print_at(kLevelResult, header + "\n");
    if (!data.is_xp()) {
      c.print_at(kLevelHeading, "  Obs:");
      c.printf_at(kLevelResult, "%6d ", data.N);
      c.printf_at(kLevelHeading, "(max=%6d)", data.max_observations() - 1);
      c.printf_at(kLevelResult, "%18s%s\n", "", data.label);
    }
    c.print_at(kLevelHeading, " Vars:");
    c.printf_at(kLevelResult, "%6d ", data.K);
    c.printf_at(kLevelHeading, "(max=%6d)", data.max_variables() - 1);
    // A crossproduct prints no Obs line, which otherwise carries the label, so the label goes
    // here. With counts of up to six digits it starts after 6 + 7 + 12 + 18 = 43 characters on
    // either line.
    if (data.is_xp()) c.printf_at(kLevelResult, "%18s%s", "", data.label);
    c.print_at(kLevelResult, "\n");
    if (detail) {
      c.print_at(kLevelHeading, "Width:");
      c.printf_at(kLevelResult, "%6d ", data.used_width());
      c.printf_at(kLevelHeading, "(max=%6d)\n", data.record_width());
    }
  }
  if (!short_form) {
    for (int v : in.parse.varlist) {
      // var() indexes its vector at v - 1 without a check, so numbers outside 1..K must be dropped
      // first.
      if (v < 1 || v > data.K) continue;
      char label[32];
      get_variable_label(in, v, label);
      const VariableInfo& info = data.var(v);
      if (print_variable_line(in, v, info.name, info.type, info.format, info.value_label, label))
        return report_error(in, kErrBreak);
    }
  }
  if (whole) {
    if (!data.is_xp()) {
      std::vector<std::string> keys;
      for (int16_t k : data.sort_list)
        if (k >= 1 && k <= data.K) keys.emplace_back(data.var(k).name);
      print_sorted_by(in, keys);
    }
    if (data.changed) c.print_at(kLevelNote, "Note:  Data has changed since last save\n");
  }
  return 0;
}

}  // namespace

// Reads the source strictly in order: header, tables, then one label per variable. Printing goes
// on between the reads, so a failure further in leaves the earlier lines on the screen. Slots 4 to
// 6 stay missing, since they hold limits of the memory, not of a file.
int describe_data_file(Interp& in, ByteSource& src, const std::string& name, bool short_form, bool detail) {
  FileHeader header;
  if (read_header(src, header) != 0) return report_file_error(in, name, kErrNotKorexFormat);
  const bool is_data = header.kind == DataKind::kData;
  clear_results(in);
  in.result_table[1] = header.N;
  in.result_table[2] = header.K;
  Console& c = in.console;
  c.print_at(kLevelHeading, "Contains ");
  // Both forms put the label after 34 characters: 4 + 30 here, 17 + 17 for a crossproduct.
  if (is_data) c.printf_at(kLevelResult, "data%30s%s\n", "", header.label);
  else c.printf_at(kLevelResult, "crossproduct (xp)%17s%s\n", "", header.label);
  if (is_data) {
    c.print_at(kLevelHeading, "  Obs:");
    c.printf_at(kLevelResult, " %5ld  \n", long(header.N));
  }
  c.print_at(kLevelHeading, " Vars:");
  c.printf_at(kLevelResult, "%6d \n", header.K);
  // Checked after the counts are shown but before the tables are read, so the user still sees the
  // size of a refused file, while the width in slot 3 stays missing.
  if (header.K >= kMaxDescribedVariables) return report_error(in, kErrSystemLimit);
  FileTables tables;
  int rc = read_tables(src, header, tables);
  if (rc == kErrNotKorexFormat) return report_file_error(in, name, rc);
  if (rc != 0) return report_error(in, rc);
  in.result_table[3] = tables.width;
  if (detail) {
    c.print_at(kLevelHeading, "Width:");
    c.printf_at(kLevelResult, "%6d \n", tables.width);
  }
  if (!short_form) {
    for (size_t v = 0; v < tables.vars.size(); ++v) {
      char label[32];
      // Each call takes the next label from the source, so it must run exactly once per variable,
      // in order. The short form can skip them all because the sort list already came with the
      // tables.
      rc = read_variable_label(src, label);
      if (rc != 0) return report_error(in, rc);
      const FileVariable& fv = tables.vars[v];
      if (print_variable_line(in, int(v + 1), fv.name, fv.type, fv.format, fv.value_label, label))
        return report_error(in, kErrBreak);
    }
  }
  if (is_data) {
    std::vector<std::string> keys;
    for (int16_t k : tables.sort_list) keys.emplace_back(tables.vars[size_t(k - 1)].name);
    print_sorted_by(in, keys);
  }
  return 0;
}


int cmd_describe(Interp& in, int /*arg*/) {
  in.decl.varlist = Allow::kOptional;
  in.decl.in = SyntaxDeclaration::InRule::kNo;
  in.decl.if_rule = SyntaxDeclaration::IfRule::kNo;
  in.decl.using_rule = SyntaxDeclaration::UsingRule::kOptional;
  in.decl.options = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  bool short_form = find_option(in, "short", 1, false) != 0;
  bool detail = find_option(in, "detail", 1, false) != 0;
  rc = check_options(in);
  if (rc != 0) return rc;
  if (in.parse.using_name.empty()) return describe_memory(in, short_form, detail);
  // The declaration above allows a varlist for both forms, so its clash with using has to be
  // caught here.
  if (in.parse.varlist_given) return report_not_allowed(in, "varlist");
  std::string name = complete_file_name(in, in.parse.using_name, "dta");
  platform::File file;
  if (open_data_file(name, file) != 0) return report_file_error(in, name, kErrFileNotFound);
  FileSource src(file);
  // The code is held in rc rather than returned at once, so that the file is closed after a
  // failure or an interrupt too.
  rc = describe_data_file(in, src, name, short_form, detail);
  platform::close_file(file);
  return rc;
}

}  // namespace korex
