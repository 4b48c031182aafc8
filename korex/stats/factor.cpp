// factor, rotate and score: factor analysis of the correlation matrix of a
// list of variables, rotation of its loadings, and factor scores.
//
//   factor varlist [=exp] [if exp] [in range] [, pf ipf pc factors(#)
//          mineigen(#) iterate(#)]
//   factor                                   (replay)
//   rotate [, varimax promax power(#) nonormalize]
//   score newvarlist [if exp] [in range]
//
// factor. The correlations come from the moment matrix that regress and
// correlate accumulate (the same "(obs=#)" line and weights). Methods:
//   pf [2]   principal factors (the default): the correlation matrix with
//            the squared multiple correlations on its diagonal
//   ipf [3]  iterated principal factors: the communalities of the kept
//            factors go back on the diagonal until they change by less than
//            1e-10 (at most iterate(#) [2] times, default 1000)
//   pc [2]   principal components of the correlation matrix itself
// factors(#) [3] keeps at most # factors (1 to the number of variables);
// mineigen(#) [3] keeps only eigenvalues of at least # (default: above 0 for
// pf and ipf, at least 1 for pc). Output: the eigenvalues with their
// difference, proportion (of the sum of all eigenvalues) and cumulative
// proportion; then the loadings (eigenvector times the root of its
// eigenvalue) of the kept factors and each variable's uniqueness (1 minus
// its communality), in panels of six factors.
//
// rotate. Rotates the loadings of the last factor results (always the
// unrotated ones): varimax [1] (orthogonal, the default) or promax [1]
// (oblique: the varimax loadings raised to power(#) [1], default 3, keeping
// their signs, are the target of a least-squares fit whose columns are
// scaled so the factor variances stay 1). Kaiser normalization (rows scaled
// to unit length while rotating) unless nonormalize. Output: the rotated
// loadings (the pattern) with the uniquenesses and, after promax, the
// correlations of the rotated factors. `factor` alone shows the last result,
// rotated when it was.
//
// score. New variables with the scores of the first factors by the
// regression method: the standardized variables (means and standard
// deviations of the estimation sample) times R⁻¹S, S the structure matrix
// (the loadings, or the promax pattern times the factor correlations). For
// every observation of the selection (all by default) whose variables are
// not missing; the others get missing values.
//
// Stored results: block "factor" (kind 5) with the variables, their means
// and standard deviations, the correlation matrix, the eigenvalues, the
// loadings, the rotated loadings and the factor correlations. It lives
// beside regression estimates and, being of their kind, a new estimation
// deletes it. _result(): 1 N, 2 number of factors kept, 3 the first
// eigenvalue (factor); 1 N, 2 factors (rotate).
//
// Return codes: 102 fewer than two variables, 1000 more than 39, 198 an
// option out of range (with "... must be between ..."), 2001 "insufficient
// observations" (fewer than two observations, or fewer observations than
// variables for pf and ipf), 506 a variable without variation or a singular
// correlation matrix (pf and ipf need its inverse), 1400 "numerical overflow"
// for variances beyond doubles, 0 with "no observations",
// 301 rotate, score or a replay without factor results, 103 more scores than
// factors, 1 on a break. A failure leaves the data and the stored results as
// they were.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/data/expression.h"
#include "korex/data/number_format.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "korex/stats/block_record.h"
#include "korex/stats/eigen.h"
#include "korex/stats/factor.h"
#include "korex/stats/moments.h"

namespace korex {

namespace {

constexpr int kNotPositiveDefinite = 506;
constexpr int kPanel = 6;

bool store_results(Interp& in, const FactorResults& f) {
  RecordWriter w;
  w.put(int16_t(f.p));
  w.put(int16_t(f.m));
  w.put(f.method);
  w.put(f.rotation);
  w.put(f.power);
  w.put(f.iterations);
  w.put(f.N);
  for (const std::string& n : f.names) w.name(n);
  for (const std::vector<double>* v : {&f.mean, &f.sd, &f.R, &f.eigenvalues, &f.loadings, &f.rotated, &f.phi})
    for (double x : *v) w.put(x);
  BlockId b = in.store.find("factor", kBlockEstimates);
  const int bytes = int(w.bytes.size());
  if (b == kNoBlock || in.store.data_bytes(b) < bytes) {
    in.store.remove(b);
    b = in.store.create("factor", kBlockEstimates, f.p, bytes);
    if (b == kNoBlock) return false;
  }
  in.store.write(b, 0, w.bytes.data(), bytes);
  return true;
}

}  // namespace

bool load_factor_results(const Interp& in, FactorResults* f) {
  BlockId b = in.store.find("factor", kBlockEstimates);
  if (b == kNoBlock) return false;
  RecordReader r(in.store.data(b), in.store.data_bytes(b));
  int16_t p = 0, m = 0;
  if (!r.get(&p) || !r.get(&m) || !r.get(&f->method) || !r.get(&f->rotation) || !r.get(&f->power) || !r.get(&f->iterations) ||
      !r.get(&f->N))
    return false;
  if (p < 2 || p > kMaxMomentVariables || m < 1 || m > p) return false;
  f->p = p;
  f->m = m;
  f->names.assign(size_t(p), {});
  for (std::string& n : f->names)
    if (!r.name(&n)) return false;
  const size_t P = size_t(p), M = size_t(m);
  f->mean.assign(P, 0);
  f->sd.assign(P, 0);
  f->R.assign(P * P, 0);
  f->eigenvalues.assign(P, 0);
  f->loadings.assign(P * M, 0);
  f->rotated.assign(P * M, 0);
  f->phi.assign(M * M, 0);
  for (std::vector<double>* v : {&f->mean, &f->sd, &f->R, &f->eigenvalues, &f->loadings, &f->rotated, &f->phi})
    for (double& x : *v)
      if (!r.get(&x)) return false;
  return true;
}

namespace {

const char* method_name(int method) {
  return method == kPrincipalComponents ? "principal components" : method == kIteratedFactors ? "iterated principal factors"
                                                                                                : "principal factors";
}

int print_eigenvalues(Interp& in, const FactorResults& f) {
  Console& c = in.console;
  char buf[128];
  std::snprintf(buf, sizeof buf, "\n        (%s; %d factor%s retained)\n", method_name(f.method), f.m, f.m == 1 ? "" : "s");
  if (c.print_at(kLevelHeading, buf)) return 1;
  if (c.print_at(kLevelHeading, "  Factor |  Eigenvalue   Difference   Proportion   Cumulative\n")) return 1;
  if (c.print_at(kLevelHeading, "---------+---------------------------------------------------\n")) return 1;
  double total = 0;
  for (double e : f.eigenvalues) total += e;
  double cumulative = 0;
  for (int k = 0; k < f.p; ++k) {
    const double e = f.eigenvalues[size_t(k)];
    const double proportion = total != 0 ? e / total : kMissing;
    cumulative += is_missing(proportion) ? 0 : proportion;
    if (c.printf_at(kLevelHeading, "%8d | ", k + 1)) return 1;
    std::string line = formatted_number("%11.5f", e) + "  " +
                       formatted_number("%11.5f", k + 1 < f.p ? e - f.eigenvalues[size_t(k) + 1] : kMissing) + "  " +
                       formatted_number("%11.4f", proportion) + "  " + formatted_number("%11.4f", is_missing(proportion) ? kMissing : cumulative) + "\n";
    if (c.print_at(kLevelResult, line)) return 1;
  }
  return 0;
}

// The loadings (p x m by rows) with the uniquenesses, in panels.
int print_loadings(Interp& in, const FactorResults& f, const std::vector<double>& loadings, bool oblique, const char* title) {
  Console& c = in.console;
  if (c.print_at(kLevelHeading, std::string("\n        ") + title + "\n")) return 1;
  for (int start = 0; start < f.m; start += kPanel) {
    const int end = std::min(f.m, start + kPanel);
    const bool last = end == f.m;
    std::string head = "Variable |";
    for (int k = start; k < end; ++k) {
      char col[16];
      std::snprintf(col, sizeof col, "%10d", k + 1);
      head += col;
    }
    if (last) head += "   Uniqueness";
    if (c.print_at(kLevelHeading, head + "\n")) return 1;
    if (c.print_at(kLevelHeading, "---------+" + std::string(size_t(10 * (end - start) + (last ? 13 : 0)), '-') + "\n")) return 1;
    for (int i = 0; i < f.p; ++i) {
      if (in.interrupted()) return report_error(in, kErrBreak);
      if (c.printf_at(kLevelHeading, "%8s |", f.names[size_t(i)].c_str())) return 1;
      std::string line;
      double communality = 0;
      for (int k = 0; k < f.m; ++k) {
        const double x = loadings[size_t(i) * f.m + k];
        if (k >= start && k < end) line += formatted_number("%10.5f", x);
        communality += x * x;
      }
      if (last) {
        // An oblique pattern's communality needs the factor correlations.
        if (oblique) {
          communality = 0;
          for (int a = 0; a < f.m; ++a)
            for (int b = 0; b < f.m; ++b)
              communality += loadings[size_t(i) * f.m + a] * f.phi[size_t(a) * f.m + b] * loadings[size_t(i) * f.m + b];
        }
        line += "   " + formatted_number("%10.5f", 1 - communality);
      }
      if (c.print_at(kLevelResult, line + "\n")) return 1;
    }
    if (!last && c.print_at(kLevelHeading, "\n")) return 1;
  }
  return 0;
}

int print_factor_correlations(Interp& in, const FactorResults& f) {
  Console& c = in.console;
  if (c.print_at(kLevelHeading, "\n        Correlations of the rotated factors\n")) return 1;
  std::string head = "  Factor |";
  for (int k = 0; k < f.m; ++k) {
    char col[16];
    std::snprintf(col, sizeof col, "%10d", k + 1);
    head += col;
  }
  if (c.print_at(kLevelHeading, head + "\n")) return 1;
  if (c.print_at(kLevelHeading, "---------+" + std::string(size_t(10 * f.m), '-') + "\n")) return 1;
  for (int i = 0; i < f.m; ++i) {
    if (c.printf_at(kLevelHeading, "%8d |", i + 1)) return 1;
    std::string line;
    for (int k = 0; k <= i; ++k) line += formatted_number("%10.5f", f.phi[size_t(i) * f.m + k]);
    if (c.print_at(kLevelResult, line + "\n")) return 1;
  }
  return 0;
}

int display(Interp& in, const FactorResults& f) {
  in.result_table[1] = f.N;
  in.result_table[2] = f.m;
  in.result_table[3] = f.eigenvalues.empty() ? kMissing : f.eigenvalues[0];
  int rc = print_eigenvalues(in, f);
  if (rc == 0) rc = print_loadings(in, f, f.loadings, false, "Factor Loadings");
  if (rc != 0 || f.rotation == kUnrotated) return rc;
  rc = print_loadings(in, f, f.rotated, f.rotation == kPromax, f.rotation == kVarimax ? "Rotated Factor Loadings (varimax)" : "Rotated Factor Loadings (promax)");
  if (rc == 0 && f.rotation == kPromax) rc = print_factor_correlations(in, f);
  return rc;
}

// --- estimation ----------------------------------------------------------------

// The kept eigenpairs of `a` as loadings; returns the number kept.
int extract(const std::vector<double>& a, int p, int max_factors, double min_eigen, bool strictly_positive,
            std::vector<double>* eigenvalues, std::vector<double>* loadings, int fixed = 0) {
  std::vector<double> vectors;
  symmetric_eigen(a, p, eigenvalues, &vectors);
  int m = 0;
  if (fixed > 0) {
    m = fixed;
  } else {
    while (m < p && m < max_factors) {
      const double e = (*eigenvalues)[size_t(m)];
      if (e < min_eigen || (strictly_positive && !(e > 0))) break;
      ++m;
    }
  }
  loadings->assign(size_t(p) * std::max(m, 1), 0.0);
  for (int i = 0; i < p; ++i)
    for (int k = 0; k < m; ++k) {
      const double e = (*eigenvalues)[size_t(k)];
      (*loadings)[size_t(i) * m + k] = vectors[size_t(i) * p + k] * std::sqrt(e > 0 ? e : 0);
    }
  return m;
}

// The inverse of a symmetric positive definite matrix through its
// eigenvalues; false when it is singular (relative to its largest eigenvalue).
bool invert(const std::vector<double>& a, int p, std::vector<double>* inverse) {
  std::vector<double> values, vectors;
  if (!symmetric_eigen(a, p, &values, &vectors)) return false;
  if (!(values[size_t(p) - 1] > 1e-12 * values[0])) return false;
  inverse->assign(size_t(p) * p, 0.0);
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < p; ++j) {
      double s = 0;
      for (int k = 0; k < p; ++k) s += vectors[size_t(i) * p + k] * vectors[size_t(j) * p + k] / values[size_t(k)];
      (*inverse)[size_t(i) * p + j] = s;
    }
  return true;
}

int report_condition(Interp& in, const std::string& text) {
  in.console.print_at(kLevelError, text + "\n");
  return kNotPositiveDefinite;
}

int estimate(Interp& in) {
  const std::vector<int>& vars = in.parse.varlist;
  if (vars.size() < 2) return report_error(in, kErrTooFewVariables);
  for (int v : vars)
    if (in.data.is_string(v)) return report_error(in, kErrTypeMismatch);
  const int p = int(vars.size());
  int16_t method = kPrincipalFactors;
  if (switch_option(in, "pc", 2, 0)) method = kPrincipalComponents;
  if (switch_option(in, "ipf", 3, 0)) {
    if (method != kPrincipalFactors) return report_error(in, kErrSyntax);
    method = kIteratedFactors;
  }
  if (switch_option(in, "pf", 2, 0) && method != kPrincipalFactors) return report_error(in, kErrSyntax);
  const long factors = integer_option(in, "factors", 3, p);
  double min_eigen = method == kPrincipalComponents ? 1.0 : 0.0;
  const bool min_given = number_list_option(in, "mineigen", 3, 1, false, &min_eigen) == 1;
  const long iterate = integer_option(in, "iterate", 2, 1000);
  int rc = check_options(in);
  if (rc == 0) rc = range_check(in, factors, 1, p, "factors()");
  if (rc == 0) rc = range_check(in, iterate, 1, 100000, "iterate()");
  if (rc == 0 && (min_eigen < 0 || min_eigen > p)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "mineigen() must be between 0 and %d\n", p);
    in.console.print_at(kLevelError, buf);
    rc = 198;
  }
  if (rc != 0) return rc;

  MomentRequest req;
  req.vars = vars;
  req.weighted = in.parse.exp_given;
  MomentMatrix mm;
  rc = accumulate_moments(in, req, kMaxMomentVariables, mm);
  if (rc != 0) return rc;
  if (mm.n == 0) return report_error(in, kErrNoObservations);
  if (mm.n < 2 || (method != kPrincipalComponents && mm.n <= p)) return report_insufficient_observations(in);

  FactorResults f;
  f.method = method;
  f.p = p;
  f.N = int32_t(mm.n);
  f.R.assign(size_t(p) * p, 0.0);
  for (int i = 0; i < p; ++i) {
    f.names.emplace_back(in.data.var(vars[size_t(i)]).name);
    f.mean.push_back(double(mm.mean[i + 1]));
    if (!(mm.c[i + 1][i + 1] > 0)) return report_condition(in, "variable " + f.names.back() + " has no variation");
    const double variance = double(mm.c[i + 1][i + 1] / (mm.n - 1));
    if (!std::isfinite(variance) || !std::isfinite(f.mean.back())) return report_numerical_overflow(in);
    f.sd.push_back(std::sqrt(variance));
  }
  // r = c_ij / sqrt(c_ii c_jj), its square formed in the precision of the
  // sums, which hold products beyond the range of doubles.
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < p; ++j) {
      const Moment c = mm.c[i + 1][j + 1];
      const double r2 = double(c * c / (mm.c[i + 1][i + 1] * mm.c[j + 1][j + 1]));
      f.R[size_t(i) * p + j] = i == j ? 1.0 : std::min(1.0, std::sqrt(r2)) * (c < 0 ? -1 : 1);
    }

  std::vector<double> reduced = f.R;
  if (method != kPrincipalComponents) {
    std::vector<double> inverse;
    if (!invert(f.R, p, &inverse)) return report_condition(in, "correlation matrix singular");
    for (int i = 0; i < p; ++i) reduced[size_t(i) * p + i] = 1 - 1 / inverse[size_t(i) * p + i];
  }
  const bool positive_only = method != kPrincipalComponents && !min_given;
  f.m = extract(reduced, p, int(factors), min_eigen, positive_only, &f.eigenvalues, &f.loadings);
  if (f.m == 0) {
    in.console.print_at(kLevelError, "no factors retained\n");
    return kNotPositiveDefinite;
  }
  if (method == kIteratedFactors) {
    for (f.iterations = 0; f.iterations < iterate;) {
      ++f.iterations;
      double change = 0;
      for (int i = 0; i < p; ++i) {
        double h = 0;
        for (int k = 0; k < f.m; ++k) h += f.L(i, k) * f.L(i, k);
        change = std::max(change, std::fabs(h - reduced[size_t(i) * p + i]));
        reduced[size_t(i) * p + i] = h;
      }
      extract(reduced, p, f.m, 0, false, &f.eigenvalues, &f.loadings, f.m);
      if (change < 1e-10) break;
    }
    if (f.iterations >= iterate) in.console.print_at(kLevelNote, "(note: the communalities did not converge)\n");
  }
  f.rotated = f.loadings;
  f.phi.assign(size_t(f.m) * f.m, 0.0);
  for (int k = 0; k < f.m; ++k) f.phi[size_t(k) * f.m + k] = 1;
  if (!store_results(in, f)) {
    in.store.remove(in.store.find("factor", kBlockEstimates));
    return kErrNoRoom;
  }
  return display(in, f);
}

// --- rotation ------------------------------------------------------------------

// Varimax by planar rotations of pairs of factors, to convergence. `x` is
// p x m by rows; `T` receives the m x m rotation (x_rotated = x T).
void varimax(std::vector<double>& x, int p, int m, bool normalize, std::vector<double>* T) {
  std::vector<double> h(size_t(p), 1.0);
  if (normalize)
    for (int i = 0; i < p; ++i) {
      double s = 0;
      for (int k = 0; k < m; ++k) s += x[size_t(i) * m + k] * x[size_t(i) * m + k];
      h[size_t(i)] = s > 0 ? std::sqrt(s) : 1;
      for (int k = 0; k < m; ++k) x[size_t(i) * m + k] /= h[size_t(i)];
    }
  T->assign(size_t(m) * m, 0.0);
  for (int k = 0; k < m; ++k) (*T)[size_t(k) * m + k] = 1;
  for (int sweep = 0; sweep < 1000; ++sweep) {
    double largest = 0;
    for (int a = 0; a < m - 1; ++a)
      for (int b = a + 1; b < m; ++b) {
        double A = 0, B = 0, C = 0, D = 0;
        for (int i = 0; i < p; ++i) {
          const double u0 = x[size_t(i) * m + a], v0 = x[size_t(i) * m + b];
          const double u = u0 * u0 - v0 * v0, v = 2 * u0 * v0;
          A += u;
          B += v;
          C += u * u - v * v;
          D += 2 * u * v;
        }
        const double num = D - 2 * A * B / p, den = C - (A * A - B * B) / p;
        const double phi = std::atan2(num, den) / 4;
        largest = std::max(largest, std::fabs(phi));
        if (phi == 0) continue;
        const double c = std::cos(phi), s = std::sin(phi);
        for (int i = 0; i < p; ++i) {
          double& xa = x[size_t(i) * m + a];
          double& xb = x[size_t(i) * m + b];
          const double u = xa, v = xb;
          xa = c * u + s * v;
          xb = -s * u + c * v;
        }
        for (int k = 0; k < m; ++k) {
          double& ta = (*T)[size_t(k) * m + a];
          double& tb = (*T)[size_t(k) * m + b];
          const double u = ta, v = tb;
          ta = c * u + s * v;
          tb = -s * u + c * v;
        }
      }
    if (largest < 1e-14) break;
  }
  for (int i = 0; i < p; ++i)
    for (int k = 0; k < m; ++k) x[size_t(i) * m + k] *= h[size_t(i)];
}

// Solves the symmetric positive definite system (m x m) for several right sides.
bool solve_spd(std::vector<double> a, int m, std::vector<double>& rhs, int columns) {
  for (int k = 0; k < m; ++k) {  // Cholesky, lower triangle in place
    double d = a[size_t(k) * m + k];
    for (int j = 0; j < k; ++j) d -= a[size_t(k) * m + j] * a[size_t(k) * m + j];
    if (!(d > 0)) return false;
    d = std::sqrt(d);
    a[size_t(k) * m + k] = d;
    for (int i = k + 1; i < m; ++i) {
      double s = a[size_t(i) * m + k];
      for (int j = 0; j < k; ++j) s -= a[size_t(i) * m + j] * a[size_t(k) * m + j];
      a[size_t(i) * m + k] = s / d;
    }
  }
  for (int c = 0; c < columns; ++c) {
    for (int i = 0; i < m; ++i) {
      double s = rhs[size_t(i) * columns + c];
      for (int j = 0; j < i; ++j) s -= a[size_t(i) * m + j] * rhs[size_t(j) * columns + c];
      rhs[size_t(i) * columns + c] = s / a[size_t(i) * m + i];
    }
    for (int i = m; i-- > 0;) {
      double s = rhs[size_t(i) * columns + c];
      for (int j = i + 1; j < m; ++j) s -= a[size_t(j) * m + i] * rhs[size_t(j) * columns + c];
      rhs[size_t(i) * columns + c] = s / a[size_t(i) * m + i];
    }
  }
  return true;
}

// Promax: U fits the varimax loadings x to the target x|x|^(power-1) by least
// squares; its columns are scaled so that diag((U'U)^-1) = 1.
bool promax(std::vector<double>& x, int p, int m, int power, std::vector<double>* phi) {
  std::vector<double> Q(size_t(p) * m);
  for (size_t e = 0; e < Q.size(); ++e) Q[e] = x[e] * std::pow(std::fabs(x[e]), power - 1);
  std::vector<double> XtX(size_t(m) * m, 0.0), U(size_t(m) * m, 0.0);
  for (int a = 0; a < m; ++a)
    for (int b = 0; b < m; ++b)
      for (int i = 0; i < p; ++i) {
        XtX[size_t(a) * m + b] += x[size_t(i) * m + a] * x[size_t(i) * m + b];
        U[size_t(a) * m + b] += x[size_t(i) * m + a] * Q[size_t(i) * m + b];
      }
  if (!solve_spd(XtX, m, U, m)) return false;
  std::vector<double> UtU(size_t(m) * m, 0.0), inverse(size_t(m) * m, 0.0);
  for (int a = 0; a < m; ++a)
    for (int b = 0; b < m; ++b) {
      for (int k = 0; k < m; ++k) UtU[size_t(a) * m + b] += U[size_t(k) * m + a] * U[size_t(k) * m + b];
      inverse[size_t(a) * m + b] = a == b ? 1 : 0;
    }
  if (!solve_spd(UtU, m, inverse, m)) return false;
  for (int b = 0; b < m; ++b) {
    const double scale = std::sqrt(inverse[size_t(b) * m + b]);
    for (int a = 0; a < m; ++a) U[size_t(a) * m + b] *= scale;
  }
  std::vector<double> z(size_t(p) * m, 0.0);
  for (int i = 0; i < p; ++i)
    for (int b = 0; b < m; ++b)
      for (int k = 0; k < m; ++k) z[size_t(i) * m + b] += x[size_t(i) * m + k] * U[size_t(k) * m + b];
  x = z;
  // The factor correlations (U'U)^-1 of the scaled U.
  std::fill(UtU.begin(), UtU.end(), 0.0);
  for (int a = 0; a < m; ++a)
    for (int b = 0; b < m; ++b) {
      for (int k = 0; k < m; ++k) UtU[size_t(a) * m + b] += U[size_t(k) * m + a] * U[size_t(k) * m + b];
      (*phi)[size_t(a) * m + b] = a == b ? 1 : 0;
    }
  return solve_spd(UtU, m, *phi, m);
}

}  // namespace

int cmd_factor(Interp& in, int) {
  in.decl.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly;
  in.decl.exp = Allow::kOptional;
  in.decl.options = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  if (!in.parse.varlist_given) {
    rc = check_options(in);
    if (rc != 0) return rc;
    FactorResults f;
    if (!load_factor_results(in, &f)) return report_error(in, kErrNoEstimates);
    return display(in, f);
  }
  if (int(in.parse.varlist.size()) > kMaxMomentVariables) return report_error(in, kErrSystemLimit);
  return estimate(in);
}

int cmd_rotate(Interp& in, int) {
  in.decl.varlist = Allow::kNo;
  in.decl.in = SyntaxDeclaration::InRule::kNo;
  in.decl.if_rule = SyntaxDeclaration::IfRule::kNo;
  in.decl.options = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  const bool promax_wanted = switch_option(in, "promax", 1, 0) != 0;
  const bool varimax_wanted = switch_option(in, "varimax", 1, 0) != 0;
  const long power = integer_option(in, "power", 1, 3);
  const bool normalize = switch_option(in, "normalize", 1, 1) != 0;
  rc = check_options(in);
  if (rc != 0) return rc;
  if (promax_wanted && varimax_wanted) return report_error(in, kErrSyntax);
  rc = range_check(in, power, 1, 10, "power()");
  if (rc != 0) return rc;
  FactorResults f;
  if (!load_factor_results(in, &f)) return report_error(in, kErrNoEstimates);
  std::vector<double> x = f.loadings, T;
  std::vector<double> phi(size_t(f.m) * f.m, 0.0);
  for (int k = 0; k < f.m; ++k) phi[size_t(k) * f.m + k] = 1;
  varimax(x, f.p, f.m, normalize, &T);
  if (promax_wanted && f.m > 1 && !promax(x, f.p, f.m, int(power), &phi)) {
    in.console.print_at(kLevelError, "promax rotation not possible: the varimax loadings are singular\n");
    return kNotPositiveDefinite;
  }
  f.rotated = x;
  f.phi = phi;
  f.rotation = promax_wanted ? kPromax : kVarimax;
  f.power = int16_t(power);
  if (!store_results(in, f)) {
    in.store.remove(in.store.find("factor", kBlockEstimates));
    return kErrNoRoom;
  }
  for (double& r : in.result_table) r = kMissing;
  in.result_table[1] = f.N;
  in.result_table[2] = f.m;
  rc = print_loadings(in, f, f.rotated, f.rotation == kPromax,
                      f.rotation == kVarimax ? "Rotated Factor Loadings (varimax)" : "Rotated Factor Loadings (promax)");
  if (rc == 0 && f.rotation == kPromax) rc = print_factor_correlations(in, f);
  return rc;
}

namespace {

int score_into(Interp& in, const std::vector<int>& targets) {
  FactorResults f;
  if (!load_factor_results(in, &f)) return report_error(in, kErrNoEstimates);
  const int p = f.p, m = f.m;
  if (int(targets.size()) > m) return report_error(in, kErrTooManyVariables);
  std::vector<int> vars;
  for (const std::string& name : f.names) {
    int v = lookup_variable(in, name);
    if (v < 0) return -v;
    if (v > in.parse.rollback_variables) return report_name_error(in, kNameNotFound, name);
    if (in.data.is_string(v)) return report_error(in, kErrTypeMismatch);
    vars.push_back(v);
  }
  // The structure matrix S = pattern * phi, and W = R^+ S through the
  // eigenvectors of R (components of a singular R lie in its range).
  std::vector<double> S(size_t(p) * m, 0.0);
  for (int i = 0; i < p; ++i)
    for (int b = 0; b < m; ++b)
      for (int k = 0; k < m; ++k) S[size_t(i) * m + b] += f.rotated[size_t(i) * m + k] * f.phi[size_t(k) * m + b];
  std::vector<double> values, vectors;
  symmetric_eigen(f.R, p, &values, &vectors);
  std::vector<double> W(size_t(p) * m, 0.0), VtS(size_t(p) * m, 0.0);
  for (int k = 0; k < p; ++k) {
    if (!(values[size_t(k)] > 1e-12 * values[0])) continue;
    for (int b = 0; b < m; ++b) {
      double s = 0;
      for (int i = 0; i < p; ++i) s += vectors[size_t(i) * p + k] * S[size_t(i) * m + b];
      VtS[size_t(k) * m + b] = s / values[size_t(k)];
    }
  }
  for (int i = 0; i < p; ++i)
    for (int b = 0; b < m; ++b)
      for (int k = 0; k < p; ++k) W[size_t(i) * m + b] += vectors[size_t(i) * p + k] * VtS[size_t(k) * m + b];

  std::vector<double> z(static_cast<size_t>(p));
  long missing = 0;
  for (int obs = 1; obs <= in.data.N; ++obs) {
    if (in.interrupted()) return report_error(in, kErrBreak);
    bool usable = obs >= in.parse.first && obs <= in.parse.last && eval_condition(in, obs);
    for (int i = 0; i < p && usable; ++i) {
      const double x = in.data.get_number(vars[size_t(i)], obs);
      usable = !is_missing(x);
      z[size_t(i)] = (x - f.mean[size_t(i)]) / f.sd[size_t(i)];
    }
    for (size_t b = 0; b < targets.size(); ++b) {
      double value = kMissing;
      if (usable) {
        value = 0;
        for (int i = 0; i < p; ++i) value += z[size_t(i)] * W[size_t(i) * m + b];
      }
      in.data.put_number(targets[b], obs, value);
      if (is_missing(in.data.get_number(targets[b], obs))) ++missing;
    }
  }
  if (missing > 0) in.console.printf_at(kLevelNote, "(%ld missing value%s generated)\n", missing, missing > 1 ? "s" : "");
  in.data.changed = true;
  return 0;
}

}  // namespace

int cmd_score(Interp& in, int) {
  in.decl.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly;
  in.decl.varlist = Allow::kRequired;
  in.decl.new_variables = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  const int before = in.parse.rollback_variables;
  std::vector<int> targets;
  for (int v : in.parse.varlist)
    if (v > 0) targets.push_back(v);
  begin_evaluation(in.if_expr);
  rc = score_into(in, targets);
  if (rc != 0) in.data.truncate_variables(before);
  return rc;
}

}  // namespace korex
