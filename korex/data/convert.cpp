// convert: replaces the data by the crossproduct (moment) matrix of a list
// of variables, so that regress and correlate can work from the matrix alone.
#include <cstring>
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/data/datafile.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "korex/stats/moments.h"

namespace korex {

namespace {

constexpr int kCrossproductSlots = 101;
constexpr int kCrossproductWidth = 802;
constexpr int kLayoutLostStatus = 8;

// Holds by value what has to outlive the old variables, since empty_memory drops them before their
// successors are created.
struct Noted {
  std::string name;
  char format[7];
};

}  // namespace

// Checks the request, lets accumulate_moments work on the data still in memory, and only then
// empties memory and builds the matrix in its place. Every refusal up to the test for zero
// observations therefore leaves the old data as they were.
int cmd_convert(Interp& in, int) {
  in.decl.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly;
  in.decl.varlist = Allow::kOptional;
  in.decl.exp = Allow::kOptional;
  in.decl.options = true;
  in.decl.by_allowed = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  if (in.by_state != 0) reset_options(in);
  bool clear = switch_option(in, "clear", 5, 0) != 0;
  if (!clear) clear = switch_option(in, "replace", 7, 0) != 0;
  if (in.data.changed && !clear) return report_error(in, kErrDataWouldBeLost);

  // The work variable of the spare slot: there must be room for it.
  const int K = in.data.K;
  rc = in.data.room_for_variable(kTypeInt, true);
  if (rc != 0) return report_error(in, rc);

  const bool format = switch_option(in, "format", 1, 1) != 0;
  const bool means = switch_option(in, "means", 1, 1) != 0;
  MomentRequest req;
  req.vars = in.parse.varlist;
  req.weighted = in.parse.exp_given;
  req.scale = switch_option(in, "scale", 1, 1) != 0;
  rc = check_options(in);
  if (rc != 0) return rc;
  for (int v : req.vars)
    if (in.data.is_string(v)) return report_error(in, kErrTypeMismatch);

  MomentMatrix m;
  rc = accumulate_moments(in, req, kMaxMomentVariables, m);
  if (rc != 0) return rc;
  // Printed ahead of the test below, so a requested table appears even when no observation
  // qualified.
  if (means) print_means_table(in, req, m, format);
  if (m.n == 0) return report_error(in, kErrNoObservations);

  std::vector<Noted> noted;
  for (int v : req.vars) {
    Noted n;
    n.name = in.data.var(v).name;
    std::memcpy(n.format, in.data.var(v).format, sizeof n.format);
    noted.push_back(n);
  }
  const int p = int(noted.size());
  // The raw elements, before the data they came from are gone.
  std::vector<double> element(size_t((p + 1) * (p + 1)));
  for (int i = 0; i <= p; ++i)
    for (int j = 0; j <= p; ++j) element[size_t(i * (p + 1) + j)] = double(m.raw(i, j));

  empty_memory(in, true);
  // The large layout is tried first, then one just big enough for the old variable count, with at
  // least 2 slots. With neither there is no data area left to work in, so the program ends.
  if (!in.data.layout(kCrossproductSlots, kCrossproductWidth, 0) && !in.data.layout(K > 1 ? K : 2, 0, 0)) in.terminate(kLayoutLostStatus);

  // The constant is created first because row and column 0 of the raw matrix belong to it; listed
  // variable i becomes variable i + 2.
  rc = in.data.new_variable("_cons", kTypeDouble);
  for (int i = 0; i < p && rc == 0; ++i) {
    rc = in.data.new_variable(noted[i].name, kTypeDouble);
    if (rc == 0) std::memcpy(in.data.var(in.data.K).format, noted[i].format, sizeof noted[i].format);
  }
  if (rc == 0) rc = in.data.set_observations(p + 1);
  if (rc != 0) {
    in.data.clear();
    return report_error(in, rc);
  }
  in.data.kind = DataKind::kCrossproduct;
  in.data.changed = true;
  // Shifts 0-based elements to 1-based variables and observations. With p = 2 the side is 3, so
  // raw(1, 2) sits at 1 * 3 + 2 = 5 and goes to variable 2, observation 3.
  for (int i = 0; i <= p; ++i)
    for (int j = 0; j <= p; ++j) in.data.put_number(i + 1, j + 1, element[size_t(i * (p + 1) + j)]);
  return 0;
}

}  // namespace korex
