// rename, drop and keep: the names and the set of variables, and the
// observations that stay.
#include <cstdio>
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/data/datafile.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

constexpr int kErrMayNot = 201;
constexpr int kMaxDroppableVariables = 1000;

int may_not(Interp& in, const char* what) {
  LevelGuard g(in.console, kLevelError);
  in.console.printf("may not %s _cons\n", what);
  return kErrMayNot;
}

// The label is stored under the variable's name, so this must run while var(v) still holds the old
// name and position.
void remove_label(Interp& in, int v) {
  const char* name = in.data.var(v).name;
  in.store.remove(in.store.find(std::string_view(name, strnlen(name, 8)), kBlockVariableLabel));
}

// Works out the variables to go, then removes their labels, the matching matrix rows and last the
// variables themselves, because the earlier steps use the old numbering. Slot 0 of the vectors is
// unused since variables count from 1.
int drop_variables(Interp& in, bool keep) {
  DataSet& data = in.data;
  if (in.by_state != 0) return report_error(in, kErrNotWithBy);
  if (data.N >= data.max_observations() || data.K > kMaxDroppableVariables) return report_error(in, kErrSystemLimit);
  std::vector<bool> listed(size_t(data.K) + 1, false);
  for (int v : in.parse.varlist)
    if (v >= 1 && v <= data.K) listed[size_t(v)] = true;
  std::vector<bool> drop(size_t(data.K) + 1, false);
  int dropping = 0;
  for (int v = 1; v <= data.K; ++v) {
    // One test serves both commands: drop removes the listed variables, keep the unlisted ones.
    drop[size_t(v)] = listed[size_t(v)] != keep;
    dropping += drop[size_t(v)];
  }
  if (dropping == 0) return 0;
  // Variable 1 may go only when all variables go with it.
  if (data.is_xp() && drop[1] && dropping != data.K) return may_not(in, "drop");
  if (dropping == data.K) {
    empty_memory(in, false);
    return 0;
  }
  for (int v = 1; v <= data.K; ++v)
    if (drop[size_t(v)]) remove_label(in, v);
  if (data.is_xp()) {
    // Row v of the matrix belongs to variable v.
    std::vector<uint8_t> rows(size_t(data.N) + 1, 0);
    // Dropping variables 2 and 4 also marks rows 2 and 4, which keeps rows in step with columns.
    for (int v = 1; v <= data.K && v <= data.N; ++v) rows[size_t(v)] = drop[size_t(v)];
    data.remove_observations(rows);
  }
  data.drop_variables(drop);
  data.changed = true;
  return 0;
}

// The marks of a command run under by: collected group by group and
// applied after the last group.
std::vector<uint8_t> g_marks;

int drop_observations(Interp& in, bool keep) {
  DataSet& data = in.data;
  const ParseResults& r = in.parse;
  if (data.is_xp()) return report_error(in, kErrNotOnXp);
  const bool by = in.by_state != 0;
  // The marks span the whole data, not just one group, and start afresh with each new command.
  // Marks left by an interrupted run are therefore discarded here.
  if (!by || in.by_state == 1) g_marks.assign(size_t(data.N) + 1, 0);
  // Without by, keep removes everything outside the range as well.
  const int from = by ? r.first : 1, to = by ? r.last : data.N;
  begin_evaluation(in.if_expr);
  int count = 0;
  for (int i = from; i <= to; ++i) {
    // An interruption returns before any removal, so the data stay whole.
    if (in.interrupted()) return report_error(in, kErrBreak);
    bool selected = i >= r.first && i <= r.last && eval_condition(in, i);
    if (selected != keep) {
      g_marks[size_t(i)] = 1;
      ++count;
    }
  }
  in.console.printf_at(kLevelNote, "(%d observation%s deleted)", count, count == 1 ? "" : "s");
  // Deleting now would shift the observations that later groups refer to by number, so the marks
  // wait for the last group.
  if (by && !in.last_group) return 0;
  in.console.print_at(kLevelNote, "\n");
  if (data.remove_observations(g_marks) > 0) data.changed = true;
  g_marks.clear();
  return 0;
}

}  // namespace

// rename oldname newname
int cmd_rename(Interp& in, int /*arg*/) {
  if (in.by_state != 0) return report_error(in, kErrNotWithBy);
  std::string old_name = in.tok.next();
  std::string new_name = in.tok.next();
  if (old_name.empty() || new_name.empty()) return report_required(in, "varname");
  int v = lookup_variable(in, old_name);
  // A negative result carries the error code.
  if (v < 0) return -v;
  DataSet& data = in.data;
  if (data.is_xp() && v == 1) return may_not(in, "rename");
  const std::string& extra = in.tok.next();
  if (!extra.empty()) return report_not_allowed(in, extra);
  int rc = data.find_variable(new_name, LookupMode::kNew);
  if (rc == -kLookupBadName) return report_name_error(in, kNameInvalid, new_name);
  if (rc == -kLookupExists) return report_name_error(in, kNameAlreadyDefined, new_name);
  if (rc == -kLookupReserved) return report_name_error(in, kNameInvalidVarname, new_name);
  // The label has to be fetched and removed under the old name before the name is overwritten,
  // then stored again under the new one.
  char label[32];
  get_variable_label(in, v, label);
  remove_label(in, v);
  std::snprintf(data.var(v).name, sizeof data.var(v).name, "%s", new_name.c_str());
  // If storing the label fails, its code is returned although the variable already has its new
  // name, so the data still count as changed.
  rc = put_variable_label(in, new_name, label);
  data.changed = true;
  return rc;
}

// drop/keep varlist, or drop/keep [if exp] [in range]
int cmd_drop(Interp& in, int arg) {
  const bool keep = arg == 1;
  // These settings must be in place before standard_parse, which reads the declaration.
  in.decl.varlist_or_range = true;
  in.decl.by_allowed = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  const ParseResults& r = in.parse;
  // A command selects either variables or observations; naming variables together with if or in is
  // a syntax error.
  if (r.varlist_given && (r.if_given || r.in_given)) return report_error(in, kErrSyntax);
  return r.varlist_given ? drop_variables(in, keep) : drop_observations(in, keep);
}

}  // namespace korex
