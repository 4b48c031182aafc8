// test: Wald tests of linear hypotheses on the last estimates.
//
//   test name [name ...] [, accumulate]     each coefficient 0, jointly
//   test exp [= exp] [, accumulate]         one linear constraint
//   test                                    the last test again
//
// An exp is a sum of terms, each a number, a coefficient name, or a number
// and a name joined by "*" (either order): `test x1 = x2`, `test x1 + x2 = 1`,
// `test 2*x1 - x3 = .5`. Without "=" the right-hand side is 0. Names are
// those of `_coef` ("_cons" the constant), abbreviated as variables are.
// "accumulate" [a] adds the constraints to those of the last test, which is
// kept until the next estimation (block "test", length the number of
// constraints: the count of coefficients p (16-bit) and one row of p + 1
// doubles per constraint, the right-hand side last).
//
// Output: an empty line, each constraint as " ( #)  x1 - x2 = 0", an empty
// line, then "F(df, df_r) =" and "Prob > F =" after regress and anova, or
// "chi2(df) =" and "Prob > chi2 =" after logit, probit and cox. A
// constraint that depends on earlier ones (or involves only dropped
// coefficients) is noted and left out.
//
// _result(): 1 df, 2 the denominator df (F only; missing for chi2), 3 F or
// chi2, 4 its P. Return codes: 301 no estimates; 302 "accumulate" or a bare
// test without an earlier test; 131 nothing left to test; 111 a name not in
// the estimates; 198 syntax; 1000 more than 39 constraints. A failing test
// leaves the earlier test, the estimates and _result() alone.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/data/dataset.h"
#include "korex/data/expression.h"
#include "korex/data/number_format.h"
#include "korex/data/probability.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "korex/stats/estimates.h"
#include "korex/stats/sweep.h"
#include "korex/stats/wald.h"

namespace korex {

bool wald_statistic(const Interp& in, const Coefficients& coef, const BlockMatrix& cov, bool F, double df_r,
                    const std::vector<std::vector<double>>& R, const std::vector<double>& r, WaldResult* out) {
  const int p = int(coef.b.size()), q = int(R.size());
  if (q >= kMomentSize) return false;
  std::vector<double> d(static_cast<size_t>(q), 0.0);
  std::vector<std::vector<double>> RV(static_cast<size_t>(q), std::vector<double>(static_cast<size_t>(p), 0.0));
  for (int i = 0; i < q; ++i) {
    long double t = -r[i];
    for (int j = 0; j < p; ++j) {
      t += R[i][j] * coef.b[j];
      long double u = 0;
      for (int l = 0; l < p; ++l) u += R[i][l] * cov.at(l, j);
      RV[i][j] = double(u);
    }
    d[i] = double(t);
  }
  // [ R V R'  d ; d'  0 ]: sweeping the constraints leaves -W in the corner.
  auto A = std::make_unique<SquareMatrix>();
  for (int i = 0; i < q; ++i) {
    for (int k = 0; k < q; ++k) {
      long double u = 0;
      for (int j = 0; j < p; ++j) u += RV[i][j] * R[k][j];
      A->a[i][k] = u;
    }
    A->a[i][q] = A->a[q][i] = d[i];
  }
  SweepControls controls;
  controls.floor = in.settings.tol_floor;
  controls.relative = in.settings.tol_relative;
  controls.pivot = 0;
  uint8_t state[kMomentSize] = {};
  if (q > 0) sweep_block(*A, 0, q - 1, -1, controls, state);
  out->dropped.clear();
  out->df = 0;
  for (int i = 0; i < q; ++i) {
    if (state[i] == kDropped) out->dropped.push_back(i);
    else ++out->df;
  }
  if (out->df == 0) return false;
  double W = -double(A->a[q][q]);
  if (W < 0) W = 0;
  out->F = F;
  if (F) {
    out->df_r = df_r;
    out->statistic = W / out->df;
    out->p = fprob(out->df, out->df_r, out->statistic);
  } else {
    out->df_r = kMissing;
    out->statistic = W;
    out->p = chiprob(out->df, W);
  }
  return true;
}

int wald_test(Interp& in, const std::vector<std::vector<double>>& R, const std::vector<double>& r, WaldResult* out) {
  Coefficients coef;
  BlockMatrix cov;
  RegressSummary s;
  if (!estimate_covariance(in, &coef, &cov, &s)) return report_error(in, kErrNoEstimates);
  if (int(R.size()) >= kMomentSize) return report_error(in, kErrSystemLimit);
  if (!wald_statistic(in, coef, cov, least_squares_kind(in.estimation_kind), s.df_r, R, r, out))
    return report_error(in, kErrNotWithTest);
  return 0;
}

namespace {

struct Constraints {
  int p = 0;
  std::vector<std::vector<double>> R;
  std::vector<double> r;
};

bool load_test(const Interp& in, int p, Constraints* c) {
  BlockId b = in.store.find("test", kBlockEstimates);
  if (b == kNoBlock) return false;
  const int q = in.store.length(b);
  const int room = in.store.data_bytes(b);
  int16_t stored_p;
  if (room < 2) return false;
  in.store.read(b, 0, &stored_p, 2);
  if (stored_p != p || q < 0 || 2 + size_t(q) * (p + 1) * 8 > size_t(room)) return false;
  c->p = p;
  c->R.assign(size_t(q), std::vector<double>(size_t(p), 0.0));
  c->r.assign(size_t(q), 0.0);
  const uint8_t* data = in.store.data(b) + 2;
  for (int i = 0; i < q; ++i) {
    std::memcpy(c->R[i].data(), data + size_t(i) * (p + 1) * 8, size_t(p) * 8);
    std::memcpy(&c->r[i], data + (size_t(i) * (p + 1) + p) * 8, 8);
  }
  return true;
}

bool store_test(Interp& in, const Constraints& c) {
  const int q = int(c.R.size()), p = c.p;
  std::vector<uint8_t> bytes(2 + size_t(q) * (p + 1) * 8);
  const int16_t p16 = int16_t(p);
  std::memcpy(bytes.data(), &p16, 2);
  for (int i = 0; i < q; ++i) {
    std::memcpy(&bytes[2 + size_t(i) * (p + 1) * 8], c.R[i].data(), size_t(p) * 8);
    std::memcpy(&bytes[2 + (size_t(i) * (p + 1) + p) * 8], &c.r[i], 8);
  }
  in.store.remove(in.store.find("test", kBlockEstimates));
  BlockId b = in.store.create("test", kBlockEstimates, q, int(bytes.size()));
  if (b == kNoBlock) return false;
  in.store.write(b, 0, bytes.data(), int(bytes.size()));
  return true;
}

// The coefficient a typed name stands for: exact, else the one it abbreviates.
int find_coefficient(Interp& in, const Coefficients& coef, const std::string& name, int* index) {
  if (!is_valid_name(name)) return report_name_error(in, kNameInvalid, name);
  int found = -1, matches = 0;
  for (size_t j = 0; j < coef.names.size(); ++j) {
    if (coef.names[j] == name) {
      *index = int(j);
      return 0;
    }
    if (coef.names[j].compare(0, name.size(), name) == 0) found = int(j), ++matches;
  }
  if (matches == 1) {
    *index = found;
    return 0;
  }
  return report_name_error(in, matches > 1 ? kNameAmbiguous : kNameNotFound, name);
}

bool starts_number(const Tokenizer& tok) {
  size_t c = tok.cursor;
  while (c < tok.line.size() && tok.line[c] == ' ') ++c;
  return !tok.pushed_back && c < tok.line.size() && ((tok.line[c] >= '0' && tok.line[c] <= '9') || tok.line[c] == '.');
}

// The constraint text up to "," or the end of the line.
struct Item {
  enum Kind { kEnd, kNumber, kName, kSymbol } kind = kEnd;
  double value = 0;
  std::string text;
};

Item next_item(Tokenizer& tok) {
  Item it;
  if (starts_number(tok)) {
    const size_t at = tok.cursor;
    std::string t = tok.next(Delimiters::kNumeric);
    if (parse_number(t, &it.value)) {
      it.kind = Item::kNumber;
      it.text = t;
      return it;
    }
    tok.set_cursor(at);
  }
  std::string t = tok.next();
  it.text = t;
  if (t.empty() || t == ",") {
    if (t == ",") tok.unread();
    it.kind = Item::kEnd;
  } else if (t == "+" || t == "-" || t == "*" || t == "=") {
    it.kind = Item::kSymbol;
  } else {
    it.kind = Item::kName;
  }
  return it;
}

// Parses the constraints of one test command into rows of `out`.
int parse_constraints(Interp& in, const Coefficients& coef, Constraints* out) {
  Tokenizer& tok = in.tok;
  const int p = int(coef.b.size());
  std::vector<Item> items;
  for (;;) {
    Item it = next_item(tok);
    if (it.kind == Item::kEnd) break;
    items.push_back(it);
  }
  if (items.empty()) return 0;
  bool names_only = true;
  for (const Item& it : items) names_only = names_only && it.kind == Item::kName;
  if (names_only) {
    for (const Item& it : items) {
      int j = 0;
      int rc = find_coefficient(in, coef, it.text, &j);
      if (rc != 0) return rc;
      out->R.emplace_back(size_t(p), 0.0);
      out->R.back()[j] = 1;
      out->r.push_back(0);
    }
    return 0;
  }
  // sum := [sign] term {sign term}; term := number | name | number*name | name*number
  std::vector<double> row(size_t(p), 0.0);
  double rhs = 0;
  int side = 1;  // +1 left of "=", -1 right of it
  bool seen_equals = false, any_name = false;
  size_t k = 0;
  auto syntax = [&] { return report_error(in, kErrSyntax); };
  while (k < items.size()) {
    double sign = 1;
    bool signed_term = false;
    while (k < items.size() && items[k].kind == Item::kSymbol && (items[k].text == "+" || items[k].text == "-")) {
      if (items[k].text == "-") sign = -sign;
      signed_term = true;
      ++k;
    }
    (void)signed_term;
    if (k >= items.size()) return syntax();
    double factor = 1;
    int name = -1;
    const Item& a = items[k++];
    if (a.kind == Item::kNumber) {
      factor = a.value;
    } else if (a.kind == Item::kName) {
      int rc = find_coefficient(in, coef, a.text, &name);
      if (rc != 0) return rc;
    } else {
      return syntax();
    }
    if (k < items.size() && items[k].kind == Item::kSymbol && items[k].text == "*") {
      ++k;
      if (k >= items.size()) return syntax();
      const Item& b = items[k++];
      if (b.kind == Item::kNumber && name >= 0) factor = b.value;
      else if (b.kind == Item::kName && name < 0) {
        int rc = find_coefficient(in, coef, b.text, &name);
        if (rc != 0) return rc;
      } else {
        return syntax();
      }
    }
    const double value = side * sign * factor;
    if (name >= 0) {
      row[name] += value;
      any_name = true;
    } else {
      rhs -= value;
    }
    if (k < items.size()) {
      const Item& c = items[k];
      if (c.kind != Item::kSymbol) return syntax();
      if (c.text == "=") {
        if (seen_equals) return syntax();
        seen_equals = true;
        side = -1;
        ++k;
        if (k >= items.size()) return syntax();
      } else if (c.text != "+" && c.text != "-") {
        return syntax();
      }
    }
  }
  if (!any_name) return syntax();
  for (double x : row)
    if (!std::isfinite(x)) return syntax();
  if (!std::isfinite(rhs)) return syntax();
  out->R.push_back(row);
  out->r.push_back(rhs);
  return 0;
}

std::string trimmed(const char* format, double x) {
  std::string t = formatted_number(format, x);
  size_t a = t.find_first_not_of(' ');
  return a == std::string::npos ? t : t.substr(a);
}

void print_constraint(Interp& in, int number, const std::vector<double>& row, double rhs, const Coefficients& coef) {
  std::string text;
  for (size_t j = 0; j < row.size(); ++j) {
    if (row[j] == 0) continue;
    const double a = std::fabs(row[j]);
    if (text.empty()) text += row[j] < 0 ? "- " : "";
    else text += row[j] < 0 ? " - " : " + ";
    if (a != 1) text += trimmed("%9.0g", a) + " ";
    text += coef.names[j];
  }
  if (text.empty()) text = "0";
  Console& con = in.console;
  con.printf_at(kLevelHeading, " (%2d)  ", number);
  con.print_at(kLevelResult, text + " = " + trimmed("%9.0g", rhs) + "\n");
}

int show_test(Interp& in, const Constraints& c, const Coefficients& coef, const WaldResult& w) {
  Console& con = in.console;
  con.print_at(kLevelHeading, "\n");
  for (size_t i = 0; i < c.R.size(); ++i) print_constraint(in, int(i) + 1, c.R[i], c.r[i], coef);
  for (int i : w.dropped) con.printf_at(kLevelNote, "(note: constraint %d dropped)\n", i + 1);
  con.print_at(kLevelHeading, "\n");
  if (w.F) {
    con.printf_at(kLevelHeading, "       F(%3d,%6ld) =", w.df, long(w.df_r));
    con.print_at(kLevelResult, formatted_number("%8.2f", w.statistic) + "\n");
    con.print_at(kLevelHeading, "            Prob > F =");
  } else {
    con.printf_at(kLevelHeading, "           chi2(%3d) =", w.df);
    con.print_at(kLevelResult, formatted_number("%8.2f", w.statistic) + "\n");
    con.print_at(kLevelHeading, "         Prob > chi2 =");
  }
  return con.print_at(kLevelResult, formatted_number("%10.4f", w.p) + "\n") ? 1 : 0;
}

}  // namespace

int cmd_test(Interp& in, int) {
  Coefficients coef;
  BlockMatrix cov;
  if (!estimate_covariance(in, &coef, &cov)) return report_error(in, kErrNoEstimates);
  const int p = int(coef.b.size());
  Constraints fresh;
  fresh.p = p;
  int rc = parse_constraints(in, coef, &fresh);
  if (rc != 0) return rc;
  // The options after the constraints.
  in.decl.varlist = Allow::kNo;
  in.decl.in = SyntaxDeclaration::InRule::kNo;
  in.decl.if_rule = SyntaxDeclaration::IfRule::kNo;
  in.decl.options = true;
  if ((rc = standard_parse(in)) != 0) return rc;
  const bool accumulate = switch_option(in, "accumulate", 1, 0) != 0;
  if ((rc = check_options(in)) != 0) return rc;

  Constraints all;
  all.p = p;
  if (accumulate || fresh.R.empty()) {
    if (!load_test(in, p, &all)) return report_error(in, kErrNoTest);
  }
  all.R.insert(all.R.end(), fresh.R.begin(), fresh.R.end());
  all.r.insert(all.r.end(), fresh.r.begin(), fresh.r.end());
  if (int(all.R.size()) >= kMomentSize) return report_error(in, kErrSystemLimit);
  WaldResult w;
  if ((rc = wald_test(in, all.R, all.r, &w)) != 0) return rc;
  if (!fresh.R.empty() && !store_test(in, all)) return kErrNoRoom;
  double* t = in.result_table;
  for (int i = 0; i < kResultEntries; ++i) t[i] = kMissing;
  t[1] = w.df;
  t[2] = w.df_r;
  t[3] = w.statistic;
  t[4] = w.p;
  return show_test(in, all, coef, w);
}

}  // namespace korex
