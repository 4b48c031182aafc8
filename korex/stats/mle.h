// What the maximum-likelihood estimators (logit, probit, cox) share: the
// estimation sample read once into arrays, the working design (regressors
// centred and scaled, so that Newton's steps are well conditioned whatever
// the units), the collinearity check, Newton-Raphson with step halving and
// its iteration log, the record "mle" beside the common blocks, the header
// and the result table entries.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "korex/stats/estimates.h"

namespace korex {

struct Interp;

// The observations used: those of the range where the if condition holds,
// no listed variable is missing and the frequency weight (when given) is
// neither missing nor <= 0.
struct MlData {
  int n = 0;               // rows
  int q = 0;               // regressor columns
  std::vector<double> x;   // n x q by rows, as read
  std::vector<double> y;   // the outcome, or the time
  std::vector<double> d;   // the failure indicator (cox; empty otherwise)
  std::vector<double> w;   // frequency weights (1 without)
  double N = 0;            // sum of weights
  bool weighted = false;
};

// Reads the sample of `yvar`, the optional `dvar` (0 for none) and the
// regressors. Returns 0; 1 after a break; 401 for a weight that is not an
// integer (message printed).
[[nodiscard]] int read_ml_data(Interp& in, int yvar, int dvar, const std::vector<int>& regressors, MlData* data);

// Keeps the rows where keep[i] is true.
void keep_rows(MlData* data, const std::vector<uint8_t>& keep);

// The working design of the columns `cols` of the data: z = (x - shift) /
// scale (shift 0 unless centred), and a constant column of ones last when
// `constant`.
struct WorkingDesign {
  int n = 0, p = 0;
  bool constant = false;
  std::vector<int> cols;
  std::vector<double> z;           // n x p by rows
  std::vector<double> shift, scale;  // per regressor column
};
void make_design(const MlData& data, const std::vector<int>& cols, bool constant, bool centre, WorkingDesign* wd);

// The regressors of `cols` that are not collinear with the earlier ones (and,
// when `centred`, with a constant): swept in list order with the tolerance of
// `set tol`. `dropped` is set per data column.
std::vector<int> independent_columns(const Interp& in, const MlData& data, const std::vector<int>& cols, bool centred,
                                     std::vector<uint8_t>* dropped);

// The log likelihood at b; with `derivatives` also the gradient g (p) and
// the information -H (p x p, by rows). False when it is not finite.
using Likelihood = std::function<bool(const std::vector<double>& b, bool derivatives, double* ll, std::vector<double>* g,
                                      std::vector<double>* info)>;

// V = info^-1 for a positive definite information (p x p, by rows); false
// when it is not.
bool invert_information(const std::vector<double>& info, int p, std::vector<double>* V);

struct NewtonResult {
  std::vector<double> b;
  std::vector<double> V;  // inverse information, p x p
  double ll = 0;
  int iterations = 0;
  int diverging = -1;     // a parameter whose estimate runs away, or -1
};

inline constexpr int kNewtonConverged = 0;
inline constexpr int kNewtonNotConverged = 430;
inline constexpr int kNewtonDiverged = -2;

// Newton-Raphson from `start`, halving a step until the likelihood does not
// fall; prints "Iteration #:  Log Likelihood = " lines when `log`. Returns 0,
// 1 after a break, kNewtonNotConverged after `max_iterations`, or
// kNewtonDiverged (result->diverging set) when the likelihood keeps rising
// while a parameter runs away: perfect prediction.
int newton_maximize(Interp& in, const Likelihood& f, const std::vector<double>& start, int max_iterations, bool log,
                    NewtonResult* result);

// The working estimates back in the units of the data: b and V over the
// regressors of the design (and its constant), transformed.
void to_data_units(const WorkingDesign& wd, const std::vector<double>& bw, const std::vector<double>& Vw,
                   std::vector<double>* b, std::vector<double>* V);

// The record "mle" beside the common blocks.
struct MleRecord {
  double ll = 0;         // log likelihood
  double ll0 = 0;        // constant-only (or null) model
  double chi2 = 0;       // likelihood-ratio chi-squared
  double prob = 0;       // its upper tail
  double pseudo_r2 = 0;  // 1 - ll / ll0
  double failures = 0;   // cox: the number of failures
  int16_t iterations = 0;
  int16_t df = 0;
  char name2[9] = {};    // cox: the failure variable ("" for none)
};
bool store_mle_record(Interp& in, const MleRecord& r);
bool load_mle_record(const Interp& in, MleRecord* r);

// Fills the likelihood-ratio test and pseudo R-squared from ll, ll0 and df.
void finish_mle_record(MleRecord* r);

// The result table after a maximum-likelihood estimation or its replay:
// 1 N, 2 log likelihood, 3 model df, 4 constant-only log likelihood,
// 5 chi2, 6 its P, 7 pseudo R-squared, 8 iterations, 9 failures (cox).
void publish_mle_results(Interp& in, const RegressSummary& s, const MleRecord& r);

// The header: a first line (empty or "(stepwise)"), then four lines with the
// estimator's own text on the left and Number of obs, chi2, its P and the
// pseudo R-squared on the right. `left[3]` is followed by the log likelihood.
int print_mle_header(Interp& in, const RegressSummary& s, const MleRecord& r, const std::string left[4]);

// The whole display of stored maximum-likelihood estimates.
int show_mle_estimates(Interp& in, const std::string left[4]);

// Stores the estimates and their record as the last estimation of `kind`
// (none are left when the store is full: 950), then shows them with the
// header lines `left` when `output`, or only publishes the results.
[[nodiscard]] int keep_mle_estimates(Interp& in, const Estimates& e, const MleRecord& r, int kind, bool output,
                                     const std::string left[4]);

// The command line every maximum-likelihood estimator shares: ordinary
// data, an optional variable list (none: replay), =exp a frequency weight,
// if, in, options and the by prefix. parse_ml_command parses it and reads
// iterate(#) [it], log [log] and output [o]; the caller then reads its own
// options and calls finish_ml_options, which checks them all.
struct MlCommandOptions {
  long max_iterations = 50;
  bool log = true;
  bool notes = true;  // the notes on dropped regressors (off without output)
  bool output = true;
};
[[nodiscard]] int parse_ml_command(Interp& in, MlCommandOptions* options);
[[nodiscard]] int finish_ml_options(Interp& in, MlCommandOptions* options);

// Prints `text` at message level 3 and returns `rc`.
int report_text(Interp& in, const std::string& text, int rc);

}  // namespace korex
