// anova: n-way analysis of variance and covariance by least squares, with
// interactions and continuous covariates, for balanced and unbalanced designs.
//
//   anova depvar term [term ...] [=exp] [if exp] [in range] [, options]
//   anova [, sequential partial]                      (replay)
//
// A term is a variable or a product of at most 8 variables joined by `*`
// (`a b a*b`). Variables are categorical unless named in continuous();
// when only category() is given, the variables it leaves out are continuous.
// `=exp` is a weight as for regress (normalised to the number of
// observations used). The `by` prefix is allowed, with a term list.
//
// Options (minimum lengths in brackets):
//   continuous(varlist) [4]  the continuous covariates
//   category(varlist) [3]    the categorical variables
//   sequential [3]           sequential sums of squares: each term after the
//                            terms before it
//   partial [4]              partial sums of squares: each term after all the
//                            others (the default)
//
// A factor of L levels contributes L - 1 effect columns that sum to zero
// over its levels; an interaction is the product of its variables' columns.
// The partial sum of squares of a term is the rise of the residual sum of
// squares when its columns leave the model (a Wald form b'V⁻¹b on its
// coefficients), so unbalanced designs get the marginal (type III) tests.
// Columns are swept term by term in the order typed; a column collinear with
// the columns before it (an empty cell of an interaction, a factor with one
// level) is dropped and its term loses that degree of freedom.
//
// Output:
//                        Number of obs =      48     R-square     =  0.5087
//                        Root MSE      = .0001159    Adj R-square =  0.4753
//
//      Source |  Partial SS    df          MS         F    Prob > F
//   ----------+----------------------------------------------------
//       Model |  ...                                     (F, Prob > F)
//             |
//           a |  ...
//         a*b |  ...
//             |
//    Residual |  ...
//   ----------+----------------------------------------------------
//       Total |  ...
//
// Stored results (kind 2), as regress keeps them: "reg", `_coef` (the
// design columns r0, r1, ... and _cons last), "x'x", "x'y", "1'x", "s2";
// and "anova", the design (variables, levels, terms with their columns and
// both kinds of sums of squares). `regress` alone then shows the
// coefficients, predict forms the design rows, test reads `_coef` and "x'x".
// _result(): 1 N, 2 model SS, 3 model df, 4 residual SS, 5 residual df, 6 F,
// 7 R-square, 8 adjusted R-square, 9 root MSE (set also by the replay).
//
// Return codes: 140 a categorical variable repeated in a term, 141 a repeated
// term, 142 a classified variable not in the model, 143 a variable left
// unclassified (both options given), 144 a variable in both options,
// 145 a term of more than 8 variables, 146 more than 254 levels of a
// variable or more than 254 design columns, 109 a string variable, 198 bad
// term syntax, 2001 "insufficient observations" (no residual degree of
// freedom), 1400 "numerical overflow" (sums of squares beyond doubles), 0 with the note "no observations", 301 a replay without
// estimates, 950 no room for the results, 1 on a break. Every failure before
// the results are stored leaves the data and the previous estimates alone.
#include "korex/stats/anova.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "korex/commands.h"
#include "korex/data/expression.h"
#include "korex/data/number_format.h"
#include "korex/data/probability.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "korex/stats/block_record.h"
#include "korex/stats/estimates.h"
#include "korex/stats/regress.h"
#include "korex/stats/sweep.h"
#include "korex/stats/tabulate.h"

namespace korex {

// --- the design --------------------------------------------------------------

std::string AnovaDesign::label(int t) const {
  const AnovaTerm& term = terms[size_t(t)];
  std::string text;
  for (int v : term.categorical) text += (text.empty() ? "" : "*") + variables[size_t(v)].name;
  for (int v : term.continuous) text += (text.empty() ? "" : "*") + variables[size_t(v)].name;
  return text;
}

bool store_design(Interp& in, const AnovaDesign& d) {
  RecordWriter w;
  w.put(int16_t(d.variables.size()));
  w.put(int16_t(d.columns));
  w.put(uint8_t(d.sequential));
  for (const AnovaVariable& v : d.variables) {
    w.name(v.name);
    w.put(uint8_t(v.categorical));
    w.put(int16_t(v.levels.size()));
    for (double x : v.levels) w.put(x);
  }
  for (const AnovaTerm& t : d.terms) {
    w.put(uint8_t(t.categorical.size()));
    for (int v : t.categorical) w.put(uint8_t(v));
    w.put(uint8_t(t.continuous.size()));
    for (int v : t.continuous) w.put(uint8_t(v));
    w.put(int16_t(t.first));
    w.put(int16_t(t.columns));
    w.put(int16_t(t.df));
    w.put(t.ss);
    w.put(int16_t(t.seq_df));
    w.put(t.seq_ss);
  }
  BlockId b = in.store.find("anova", kBlockEstimates);
  const int bytes = int(w.bytes.size());
  if (b == kNoBlock || in.store.length(b) != int(d.terms.size()) || in.store.data_bytes(b) < bytes) {
    in.store.remove(b);
    b = in.store.create("anova", kBlockEstimates, int(d.terms.size()), bytes);
    if (b == kNoBlock) return false;
  }
  in.store.write(b, 0, w.bytes.data(), bytes);
  return true;
}

bool load_design(const Interp& in, AnovaDesign* d) {
  BlockId b = in.store.find("anova", kBlockEstimates);
  if (b == kNoBlock) return false;
  RecordReader r(in.store.data(b), in.store.data_bytes(b));
  const int terms = in.store.length(b);
  int16_t nv = 0, columns = 0;
  uint8_t sequential = 0;
  if (!r.get(&nv) || !r.get(&columns) || !r.get(&sequential) || nv < 0 || columns < 0 || terms < 0) return false;
  d->variables.assign(size_t(nv), AnovaVariable{});
  d->columns = columns;
  d->sequential = sequential != 0;
  for (AnovaVariable& v : d->variables) {
    uint8_t categorical = 0;
    int16_t levels = 0;
    if (!r.name(&v.name) || !r.get(&categorical) || !r.get(&levels) || levels < 0) return false;
    v.categorical = categorical != 0;
    v.levels.assign(size_t(levels), 0.0);
    for (double& x : v.levels)
      if (!r.get(&x)) return false;
  }
  d->terms.assign(size_t(terms), AnovaTerm{});
  int next_column = 0;
  for (AnovaTerm& t : d->terms) {
    uint8_t n = 0, index = 0;
    if (!r.get(&n)) return false;
    for (int k = 0; k < n; ++k) {
      if (!r.get(&index) || index >= nv || !d->variables[index].categorical) return false;
      t.categorical.push_back(index);
    }
    if (!r.get(&n)) return false;
    for (int k = 0; k < n; ++k) {
      if (!r.get(&index) || index >= nv || d->variables[index].categorical) return false;
      t.continuous.push_back(index);
    }
    int16_t first = 0, cols = 0, df = 0, seq_df = 0;
    if (!r.get(&first) || !r.get(&cols) || !r.get(&df) || !r.get(&t.ss) || !r.get(&seq_df) || !r.get(&t.seq_ss)) return false;
    // The columns must be the product of the levels, in order.
    long expected = 1;
    for (int v : t.categorical) expected *= long(d->variables[size_t(v)].levels.size()) - 1;
    if (first != next_column || cols != expected || cols < 0) return false;
    t.first = first;
    t.columns = cols;
    t.df = df;
    t.seq_df = seq_df;
    next_column += cols;
  }
  return next_column == d->columns;
}

// --- design rows -----------------------------------------------------------

namespace {

// The effect code of level l (0-based, of L) in column k.
inline double effect_code(int l, int k, int L) { return l == k ? 1.0 : l == L - 1 ? -1.0 : 0.0; }

// Visits the non-zero columns of a term for the given levels of its
// categorical variables: f(column offset within the term, code product).
template <typename F>
void for_each_column(const std::vector<int>& levels, const std::vector<int>& counts, F f) {
  // Each variable gives one column (l < L-1) or all L-1 columns with -1.
  const size_t m = levels.size();
  int first[kMaxTermVariables], last[kMaxTermVariables], k[kMaxTermVariables];
  for (size_t i = 0; i < m; ++i) {
    const int L = counts[i];
    if (L < 2) return;
    if (levels[i] < L - 1) first[i] = last[i] = levels[i];
    else first[i] = 0, last[i] = L - 2;
    k[i] = first[i];
  }
  for (;;) {
    int offset = 0, stride = 1;
    double code = 1;
    for (size_t i = 0; i < m; ++i) {
      offset += k[i] * stride;
      stride *= counts[i] - 1;
      code *= effect_code(levels[i], k[i], counts[i]);
    }
    f(offset, code);
    size_t i = 0;
    while (i < m && k[i] == last[i]) k[i] = first[i], ++i;
    if (i == m) return;
    ++k[i];
  }
}

}  // namespace

int DesignRows::prepare(Interp& in, const AnovaDesign& d, int highest) {
  design_ = &d;
  vars_.clear();
  for (const AnovaVariable& v : d.variables) {
    int number = lookup_variable(in, v.name);
    if (number < 0) return -number;
    if (number > highest) return report_name_error(in, kNameNotFound, v.name);
    if (in.data.is_string(number)) return report_error(in, kErrTypeMismatch);
    vars_.push_back(number);
  }
  return 0;
}

bool DesignRows::fill(const Interp& in, int obs, double* x) const {
  const AnovaDesign& d = *design_;
  std::vector<double>& value = value_;
  std::vector<int>& level = level_;
  value.resize(vars_.size());
  level.resize(vars_.size());
  for (size_t i = 0; i < vars_.size(); ++i) {
    value[i] = in.data.get_number(vars_[i], obs);
    if (is_missing(value[i])) return false;
    const AnovaVariable& v = d.variables[i];
    if (v.categorical) {
      auto it = std::lower_bound(v.levels.begin(), v.levels.end(), value[i]);
      if (it == v.levels.end() || *it != value[i]) return false;
      level[i] = int(it - v.levels.begin());
    }
  }
  std::fill(x, x + d.columns + 1, 0.0);
  std::vector<int>& levels = term_levels_;
  std::vector<int>& counts = term_counts_;
  for (const AnovaTerm& t : d.terms) {
    double product = 1;
    for (int v : t.continuous) product *= value[v];
    levels.clear();
    counts.clear();
    for (int v : t.categorical) {
      levels.push_back(level[v]);
      counts.push_back(int(d.variables[size_t(v)].levels.size()));
    }
    for_each_column(levels, counts, [&](int offset, double code) { x[t.first + offset] = code * product; });
  }
  x[d.columns] = 1;
  return true;
}

// --- the table row shared with oneway ---------------------------------------

bool print_variance_row(Console& c, std::string_view source, int width, double ss, long df, bool test, double F,
                        double p) {
  if (c.printf_at(kLevelHeading, "%*.*s | ", width, int(source.size()), source.data())) return true;
  std::string line = formatted_number("%11.2g", ss);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%6ld ", df);
  line += buf;
  line += formatted_number("%11.2g", df != 0 ? ss / double(df) : kMissing);
  if (test) line += formatted_number("%10.2f", F) + "    " + formatted_number("%8.4f", p);
  return c.print_at(kLevelResult, line + "\n");
}

bool print_variance_rule(Console& c, int width) {
  return c.print_at(kLevelHeading, std::string(size_t(width + 1), '-') + "+" + std::string(52, '-') + "\n");
}

bool print_variance_heading(Console& c, int width, const char* ss_title) {
  char head[160];
  std::snprintf(head, sizeof head, "\n%*s |%12s%6s %11s%10s    %8s\n", width, "Source", ss_title, "df", "MS", "F", "Prob > F");
  return c.print_at(kLevelHeading, head) || print_variance_rule(c, width);
}

namespace {

// --- the command line --------------------------------------------------------

struct TermText {
  std::vector<std::string> names;
};

bool ends_term_list(const std::string& t) {
  static const char* const kEnders[] = {"with", "using", "if", "in", "%", "=", ","};
  if (t.empty()) return true;
  for (const char* e : kEnders)
    if (t == e) return true;
  return false;
}

// depvar term term ... up to the qualifiers; the tokenizer is left on them.
int read_term_list(Interp& in, std::vector<TermText>* list) {
  Tokenizer& tok = in.tok;
  bool joined = false;  // the last token was "*"
  for (;;) {
    std::string t = tok.next();
    if (ends_term_list(t)) {
      if (!t.empty()) tok.unread();
      break;
    }
    if (t == "*") {
      if (joined || list->empty()) return report_error(in, kErrSyntax);
      joined = true;
      continue;
    }
    if (!is_valid_name(t)) return report_error(in, kErrSyntax);
    if (joined) {
      if (list->back().names.size() >= size_t(kMaxTermVariables)) return report_error(in, 145);
      list->back().names.push_back(t);
      joined = false;
    } else {
      list->push_back({{t}});
    }
  }
  if (joined) return report_error(in, kErrSyntax);
  if (!list->empty() && list->front().names.size() > 1) return report_error(in, kErrSyntax);
  return 0;
}

// A variable-list option: its variables, and whether it was typed.
int list_option(Interp& in, std::string_view name, int minimum, std::vector<int>* vars, bool* given) {
  int before = 0;
  for (const ParseResults::Option& o : in.parse.options) before += o.consumed ? 1 : 0;
  std::string text = string_option(in, name, minimum, 900, 255);
  int after = 0;
  for (const ParseResults::Option& o : in.parse.options) after += o.consumed ? 1 : 0;
  *given = after > before;
  if (*given && text.empty()) return report_error(in, kErrSyntax);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    int v = lookup_variable(in, std::string_view(text).substr(start, end - start));
    if (v < 0) return -v;
    vars->push_back(v);
    start = end + 1;
  }
  return 0;
}

struct AnovaOptions {
  bool sequential = false;
  std::vector<int> continuous, category;
  bool continuous_given = false, category_given = false;
};

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// The model: its variables (data numbers, in order of first mention) and terms.
struct Model {
  int depvar = 0;
  std::vector<int> vars;
  AnovaDesign design;
};

int classify(Interp& in, const std::vector<TermText>& list, const AnovaOptions& o, Model* m) {
  m->depvar = lookup_variable(in, list[0].names[0]);
  if (m->depvar < 0) return -m->depvar;
  std::vector<std::vector<int>> terms;
  for (size_t t = 1; t < list.size(); ++t) {
    std::vector<int> term;
    for (const std::string& name : list[t].names) {
      int v = lookup_variable(in, name);
      if (v < 0) return -v;
      term.push_back(v);
      if (!contains(m->vars, v)) m->vars.push_back(v);
    }
    terms.push_back(term);
  }
  for (int v : o.continuous)
    if (!contains(m->vars, v)) return report_error(in, 142);
  for (int v : o.category)
    if (!contains(m->vars, v)) return report_error(in, 142);
  for (int v : o.continuous)
    if (contains(o.category, v)) return report_error(in, 144);
  if (o.continuous_given && o.category_given)
    for (int v : m->vars)
      if (!contains(o.continuous, v) && !contains(o.category, v)) return report_error(in, 143);
  for (int v : m->vars)
    if (in.data.is_string(v)) return report_error(in, kErrTypeMismatch);
  if (in.data.is_string(m->depvar)) return report_error(in, kErrTypeMismatch);

  AnovaDesign& d = m->design;
  for (int v : m->vars) {
    AnovaVariable av;
    av.name = in.data.var(v).name;
    av.categorical = o.continuous_given ? !contains(o.continuous, v) : o.category_given ? contains(o.category, v) : true;
    d.variables.push_back(av);
  }
  for (const std::vector<int>& term : terms) {
    AnovaTerm t;
    for (int v : term) {
      const int index = int(std::find(m->vars.begin(), m->vars.end(), v) - m->vars.begin());
      if (d.variables[size_t(index)].categorical) {
        if (contains(t.categorical, index)) return report_error(in, 140);
        t.categorical.push_back(index);
      } else {
        t.continuous.push_back(index);
      }
    }
    // The same variables in another order are the same term.
    std::vector<int> a = t.categorical, b = t.continuous;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    for (const AnovaTerm& u : d.terms) {
      std::vector<int> c = u.categorical, e = u.continuous;
      std::sort(c.begin(), c.end());
      std::sort(e.begin(), e.end());
      if (a == c && b == e) return report_error(in, 141);
    }
    d.terms.push_back(t);
  }
  return 0;
}

// --- accumulation ------------------------------------------------------------

// The used observations: the response, the weight, and per variable the
// level (categorical, first-met index) or the value (continuous).
struct Observations {
  std::vector<double> y, v;
  std::vector<std::vector<int>> level;   // by categorical variable
  std::vector<std::vector<double>> value;  // by continuous variable
  size_t count() const { return y.size(); }
};

int gather(Interp& in, const Model& m, Observations* obs, std::vector<ValueList>* values) {
  const AnovaDesign& d = m.design;
  const int nv = int(d.variables.size());
  std::vector<int> slot(static_cast<size_t>(nv));
  int ncat = 0, ncont = 0;
  for (int i = 0; i < nv; ++i) slot[i] = d.variables[size_t(i)].categorical ? ncat++ : ncont++;
  obs->level.assign(size_t(ncat), {});
  obs->value.assign(size_t(ncont), {});
  values->clear();
  for (int i = 0; i < ncat; ++i) values->emplace_back(kMaxLevels);
  const ParseResults& p = in.parse;
  const bool weighted = p.exp_given;
  begin_evaluation(in.if_expr);
  if (weighted) begin_evaluation(in.exp_expr);
  std::vector<double> x(static_cast<size_t>(nv));
  std::vector<int> lv(static_cast<size_t>(ncat));
  double W = 0;
  for (int i = p.first; i <= p.last; ++i) {
    if (in.interrupted()) return report_error(in, kErrBreak);
    if (!eval_condition(in, i)) continue;
    const double y = in.data.get_number(m.depvar, i);
    if (is_missing(y)) continue;
    bool usable = true;
    for (int k = 0; k < nv && usable; ++k) {
      x[k] = in.data.get_number(m.vars[size_t(k)], i);
      usable = !is_missing(x[k]);
    }
    if (!usable) continue;
    double w = 1;
    if (weighted) {
      w = eval_number(in, in.exp_expr, i);
      if (is_missing(w) || !(w > 0)) continue;
    }
    for (int k = 0; k < nv; ++k) {
      if (!d.variables[size_t(k)].categorical) continue;
      const int level = (*values)[size_t(slot[k])].add(x[k]);
      if (level < 0) return report_error(in, 146);
      lv[size_t(slot[k])] = level;
    }
    obs->y.push_back(y);
    obs->v.push_back(w);
    W += w;
    for (int k = 0; k < nv; ++k) {
      if (d.variables[size_t(k)].categorical) obs->level[size_t(slot[k])].push_back(lv[size_t(slot[k])]);
      else obs->value[size_t(slot[k])].push_back(x[k]);
    }
  }
  if (weighted) {
    in.console.printf_at(kLevelHeading, "(sum of wgt is %12.4e)\n", W);
    const double scale = W > 0 ? double(obs->count()) / W : 0;
    for (double& w : obs->v) w *= scale;
  }
  return 0;
}

// Everything the fit leaves.
struct Fit {
  RegressSummary summary;
  Coefficients coef;
  BlockMatrix V, xy, onex, s2;
  double model_F = kMissing;
};

SweepControls controls_of(const Interp& in) {
  SweepControls c;
  c.floor = in.settings.tol_floor;
  c.relative = in.settings.tol_relative;
  c.pivot = in.settings.tol_pivot;
  return c;
}

// The cells: the distinct combinations of the categorical variables' levels.
struct Cells {
  int count = 0;
  std::vector<int> of;      // by observation
  std::vector<int> levels;  // count x ncat, sorted-level indexes
};

void form_cells(const Observations& obs, const std::vector<std::vector<int>>& rank, const std::vector<int>& L,
                Cells* cells) {
  const size_t n = obs.count();
  const size_t ncat = L.size();
  cells->of.assign(n, 0);
  cells->levels.clear();
  if (ncat == 0) {
    cells->count = n > 0 ? 1 : 0;
    return;
  }
  double product = 1;
  for (int l : L) product *= l;
  // A direct table of the level combinations when it is small, else one
  // hash map per variable from (cell of the variables before, level) to the
  // cell of the variables so far; the last map numbers the cells.
  std::vector<int> direct;
  std::vector<std::unordered_map<uint64_t, int>> nodes;
  const bool use_direct = product <= double(std::max<size_t>(4 * n, 1u << 16));
  if (use_direct) direct.assign(size_t(product), -1);
  else nodes.resize(ncat);
  for (size_t i = 0; i < n; ++i) {
    int id = -1;
    if (use_direct) {
      size_t key = 0;
      for (size_t k = ncat; k-- > 0;) key = key * size_t(L[k]) + size_t(rank[k][size_t(obs.level[k][i])]);
      int& slot = direct[key];
      if (slot < 0) slot = cells->count++;
      id = slot;
    } else {
      uint64_t prefix = 0;
      for (size_t k = 0; k < ncat; ++k) {
        const uint64_t key = prefix * 256 + uint64_t(rank[k][size_t(obs.level[k][i])]);
        prefix = uint64_t(nodes[k].emplace(key, int(nodes[k].size())).first->second);
      }
      id = int(prefix);
      if (id == cells->count) ++cells->count;
    }
    cells->of[i] = id;
    if (size_t(id) * ncat == cells->levels.size())
      for (size_t k = 0; k < ncat; ++k) cells->levels.push_back(rank[k][size_t(obs.level[k][i])]);
  }
}

// The fit: cross products from cell sums, the sweep term by term, and the
// partial sums of squares.
int fit_anova(Interp& in, Model& m, Observations& obs, std::vector<ValueList>& values, Fit* fit) {
  AnovaDesign& d = m.design;
  const int nv = int(d.variables.size());
  std::vector<int> slot(static_cast<size_t>(nv)), L;
  std::vector<std::vector<int>> rank;
  for (int i = 0, c = 0, z = 0; i < nv; ++i) {
    AnovaVariable& var = d.variables[size_t(i)];
    if (!var.categorical) {
      slot[i] = z++;
      continue;
    }
    slot[i] = c;
    const ValueList& list = values[size_t(c)];
    std::vector<int> order = list.ascending();
    std::vector<int> r(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
      r[size_t(order[k])] = int(k);
      var.levels.push_back(list.value(order[k]));
    }
    rank.push_back(r);
    L.push_back(int(order.size()));
    ++c;
  }
  // Columns.
  int p = 0;
  for (AnovaTerm& t : d.terms) {
    long columns = 1;
    for (int v : t.categorical) columns *= L[size_t(slot[v])] - 1;
    if (p + columns > kMaxLevels) return report_error(in, 146);
    t.first = p;
    t.columns = int(columns);
    p += int(columns);
  }
  d.columns = p;
  // The continuous products of the terms (the empty product 1 first).
  std::vector<std::vector<int>> monomials{{}};
  std::vector<int> monomial_of;
  for (const AnovaTerm& t : d.terms) {
    std::vector<int> key;
    for (int v : t.continuous) key.push_back(slot[v]);
    std::sort(key.begin(), key.end());
    auto it = std::find(monomials.begin(), monomials.end(), key);
    if (it == monomials.end()) it = monomials.insert(monomials.end(), key);
    monomial_of.push_back(int(it - monomials.begin()));
  }
  const int q = int(monomials.size());

  Cells cells;
  form_cells(obs, rank, L, &cells);
  const size_t n = obs.count();
  // About the mean of the response, so its common part costs no digits.
  long double sv = 0, svy = 0;
  for (size_t i = 0; i < n; ++i) {
    sv += obs.v[i];
    svy += obs.v[i] * (long double)obs.y[i];
  }
  const double shift = double(svy / sv);
  // Per cell: S[a][b] = sum v*ma*mb, Sy[a] = sum v*ma*(y - shift), Syy.
  const size_t C = size_t(cells.count);
  std::vector<long double> S(C * size_t(q * q), 0), Sy(C * size_t(q), 0), Syy(C, 0);
  std::vector<double> mono(static_cast<size_t>(q));
  for (size_t i = 0; i < n; ++i) {
    if ((i & 4095) == 0 && in.interrupted()) return report_error(in, kErrBreak);
    for (int a = 0; a < q; ++a) {
      double x = 1;
      for (int z : monomials[size_t(a)]) x *= obs.value[size_t(z)][i];
      mono[size_t(a)] = x;
    }
    const size_t c = size_t(cells.of[i]);
    const long double v = obs.v[i];
    const long double e = (long double)(obs.y[i] - shift);
    long double* s = &S[c * size_t(q * q)];
    for (int a = 0; a < q; ++a) {
      const long double va = v * mono[size_t(a)];
      for (int b = a; b < q; ++b) s[a * q + b] += va * mono[size_t(b)];
      Sy[c * size_t(q) + size_t(a)] += va * e;
    }
    Syy[c] += v * e * e;
  }
  // Raw cross products of the design columns (upper triangle), the column
  // sums, the cross products with the response.
  const int dim = p + 1;  // the response last
  std::vector<long double> A(size_t(dim) * dim, 0), colsum(size_t(p), 0);
  long double sum_e = 0, sum_ee = 0;
  struct Entry {
    int column, monomial;
    double code;
  };
  std::vector<Entry> entries;
  std::vector<int> levels, counts;
  const size_t ncat = L.size();
  for (size_t c = 0; c < C; ++c) {
    const long double* s = &S[c * size_t(q * q)];
    auto Sab = [&](int a, int b) { return a <= b ? s[a * q + b] : s[b * q + a]; };
    entries.clear();
    for (size_t t = 0; t < d.terms.size(); ++t) {
      const AnovaTerm& term = d.terms[t];
      levels.clear();
      counts.clear();
      for (int v : term.categorical) {
        levels.push_back(cells.levels[c * ncat + size_t(slot[v])]);
        counts.push_back(L[size_t(slot[v])]);
      }
      const int mo = monomial_of[t];
      for_each_column(levels, counts, [&](int offset, double code) { entries.push_back({term.first + offset, mo, code}); });
    }
    for (size_t e1 = 0; e1 < entries.size(); ++e1) {
      const Entry& a = entries[e1];
      colsum[size_t(a.column)] += a.code * Sab(a.monomial, 0);
      A[size_t(a.column) * dim + p] += a.code * Sy[c * size_t(q) + size_t(a.monomial)];
      for (size_t e2 = e1; e2 < entries.size(); ++e2) {
        const Entry& b = entries[e2];
        const int i = std::min(a.column, b.column), j = std::max(a.column, b.column);
        A[size_t(i) * dim + j] += a.code * b.code * Sab(a.monomial, b.monomial);
      }
    }
    sum_e += Sy[c * size_t(q)];
    sum_ee += Syy[c];
  }
  // About the means; a swept copy in double and the matrix as it was.
  const long double N = sv;
  std::vector<double> M(size_t(dim) * dim), M0;
  for (int i = 0; i < p; ++i) {
    for (int j = i; j < p; ++j) {
      const double x = double(A[size_t(i) * dim + j] - colsum[size_t(i)] * colsum[size_t(j)] / N);
      M[size_t(i) * dim + j] = M[size_t(j) * dim + i] = x;
    }
    const double xy = double(A[size_t(i) * dim + p] - colsum[size_t(i)] * sum_e / N);
    M[size_t(i) * dim + p] = M[size_t(p) * dim + i] = xy;
  }
  const long double tss = sum_ee - sum_e * sum_e / N;
  M[size_t(p) * dim + p] = double(tss > 0 ? tss : 0);
  M0 = M;
  std::vector<uint8_t> state(size_t(dim), kNotSwept);
  const SweepControls controls = controls_of(in);
  int k = 0;
  for (AnovaTerm& t : d.terms) {
    t.seq_df = 0;
    t.seq_ss = 0;
    if (t.columns == 0) continue;
    const double before = M[size_t(p) * dim + p];
    sweep_dense<double>(M.data(), dim, t.first, t.first + t.columns - 1, -1, controls, state.data(), M0.data());
    for (int j = t.first; j < t.first + t.columns; ++j) t.seq_df += state[size_t(j)] == kSwept;
    const double after = M[size_t(p) * dim + p];
    t.seq_ss = before - after > 0 ? before - after : 0;
    k += t.seq_df;
  }
  const double rss = M[size_t(p) * dim + p] > 0 ? M[size_t(p) * dim + p] : 0;
  const long df_r = long(n) - k - 1;
  if (df_r < 1) return report_insufficient_observations(in);
  if (!std::isfinite(double(tss)) || !std::isfinite(rss)) return report_numerical_overflow(in);

  // Partial sums of squares: b_J' (V_JJ)^-1 b_J over the term's kept columns.
  std::vector<double> b(size_t(p), 0.0);
  for (int j = 0; j < p; ++j)
    if (state[size_t(j)] == kSwept) b[size_t(j)] = M[size_t(j) * dim + p];
  for (AnovaTerm& t : d.terms) {
    std::vector<int> J;
    for (int j = t.first; j < t.first + t.columns; ++j)
      if (state[size_t(j)] == kSwept) J.push_back(j);
    t.df = int(J.size());
    t.ss = 0;
    if (J.empty()) continue;
    const int r = int(J.size()) + 1;
    std::vector<double> W(size_t(r) * r, 0.0);
    for (int i = 0; i < r - 1; ++i) {
      for (int j = 0; j < r - 1; ++j) W[size_t(i) * r + j] = M[size_t(J[size_t(i)]) * dim + J[size_t(j)]];
      W[size_t(i) * r + r - 1] = W[size_t(r - 1) * r + i] = b[size_t(J[size_t(i)])];
    }
    std::vector<uint8_t> st(size_t(r), kNotSwept);
    sweep_dense<double>(W.data(), r, 0, r - 2, -1, controls, st.data());
    const double ss = -W[size_t(r - 1) * r + r - 1];
    t.ss = ss > 0 ? ss : 0;
  }

  // The results as regress keeps them: the raw inverse with the constant last.
  const int P = p + 1;
  std::vector<double> mean(static_cast<size_t>(p));
  for (int j = 0; j < p; ++j) mean[size_t(j)] = double(colsum[size_t(j)] / N);
  fit->V.resize(P, P);
  double corner = double(1 / N);
  for (int i = 0; i < p; ++i) {
    double u = 0;
    for (int j = 0; j < p; ++j) {
      const double vij = state[size_t(i)] == kSwept && state[size_t(j)] == kSwept ? M[size_t(i) * dim + j] : 0;
      fit->V.at(i, j) = vij;
      u += vij * mean[size_t(j)];
    }
    fit->V.at(i, p) = fit->V.at(p, i) = -u;
    corner += mean[size_t(i)] * u;
  }
  fit->V.at(p, p) = corner;
  const double ybar = double(shift + sum_e / N);
  Coefficients& coef = fit->coef;
  coef.b.assign(size_t(P), 0.0);
  double constant = ybar;
  char name[16];
  for (int j = 0; j < p; ++j) {
    coef.b[size_t(j)] = b[size_t(j)];
    constant -= b[size_t(j)] * mean[size_t(j)];
    std::snprintf(name, sizeof name, "r%d", j);
    coef.names.emplace_back(name);
  }
  coef.b[size_t(p)] = constant;
  coef.names.emplace_back("_cons");
  fit->xy.resize(1, P);
  fit->onex.resize(1, P);
  fit->s2.resize(1, P + 1);
  for (int j = 0; j < p; ++j) {
    fit->xy.at(0, j) = double(A[size_t(j) * dim + p] + shift * colsum[size_t(j)]);
    fit->onex.at(0, j) = double(colsum[size_t(j)]);
    const double var = M0[size_t(j) * dim + j] / double(N);
    fit->s2.at(0, j + 1) = var > 0 ? var : 0;
  }
  fit->xy.at(0, p) = double(sum_e + shift * N);
  fit->onex.at(0, p) = double(N);
  fit->s2.at(0, 0) = double(tss / N);

  RegressSummary& s = fit->summary;
  s.sum_y = double(sum_e + shift * N);
  s.sum_y2 = double(sum_ee + 2 * (long double)shift * sum_e + (long double)shift * shift * N);
  s.rss = rss;
  s.tss = double(tss > 0 ? tss : 0);
  s.mss = s.tss - rss > 0 ? s.tss - rss : 0;
  s.N = int32_t(n);
  s.df_r = int32_t(df_r);
  s.df_t = int32_t(n) - 1;
  s.c = 1;
  s.hascons = 0;
  s.k = int16_t(k + 1);
  s.df_m = int16_t(k);
  s.weighted = in.parse.exp_given ? 1 : 0;
  std::snprintf(s.depvar, sizeof s.depvar, "%s", in.data.var(m.depvar).name);
  s.step = -1;
  s.s2 = rss / double(df_r);
  s.r2 = s.tss > 0 ? 1 - rss / s.tss : kMissing;
  if (!is_missing(s.r2) && s.r2 < 0) s.r2 = kMissing;
  s.adj_r2 = !is_missing(s.r2) ? 1 - (1 - s.r2) * double(n - 1) / double(df_r) : kMissing;
  s.F = s.s2 > 0 && k > 0 ? (s.mss / k) / s.s2 : kMissing;
  return 0;
}

// --- output ------------------------------------------------------------------

constexpr int kWidestSource = 24;

int display(Interp& in, const RegressSummary& s, const AnovaDesign& d) {
  Console& c = in.console;
  int width = 8;
  for (size_t t = 0; t < d.terms.size(); ++t) width = std::max(width, int(d.label(int(t)).size()));
  width = std::min(width, kWidestSource);
  const int line = width + 54;
  const std::string pad(size_t(line - 50), ' ');
  if (c.print_at(kLevelHeading, "\n" + pad + "Number of obs =")) return 1;
  c.printf_at(kLevelResult, "%8ld", long(s.N));
  c.print_at(kLevelHeading, "     R-square     =");
  if (c.print_at(kLevelResult, formatted_number("%8.4f", s.r2) + "\n")) return 1;
  c.print_at(kLevelHeading, pad + "Root MSE      =");
  c.print_at(kLevelResult, formatted_number("%8.0g", std::sqrt(s.s2)));
  c.print_at(kLevelHeading, "     Adj R-square =");
  if (c.print_at(kLevelResult, formatted_number("%8.4f", s.adj_r2) + "\n")) return 1;
  if (print_variance_heading(c, width, d.sequential ? "Seq. SS" : "Partial SS")) return 1;
  if (print_variance_row(c, "Model", width, s.mss, s.df_m, true, s.F, fprob(s.df_m, s.df_r, s.F))) return 1;
  if (!d.terms.empty() && c.printf_at(kLevelHeading, "%*s |\n", width, "")) return 1;
  for (size_t t = 0; t < d.terms.size(); ++t) {
    const AnovaTerm& term = d.terms[t];
    const std::string label = d.label(int(t));
    const double ss = d.sequential ? term.seq_ss : term.ss;
    const int df = d.sequential ? term.seq_df : term.df;
    const double F = df > 0 && s.s2 > 0 ? (ss / df) / s.s2 : kMissing;
    if (int(label.size()) > width && c.print_at(kLevelHeading, label + "\n")) return 1;
    if (print_variance_row(c, int(label.size()) > width ? std::string_view() : std::string_view(label), width, ss, df, true, F,
                           fprob(df, s.df_r, F)))
      return 1;
  }
  if (!d.terms.empty() && c.printf_at(kLevelHeading, "%*s |\n", width, "")) return 1;
  if (print_variance_row(c, "Residual", width, s.rss, s.df_r, false, 0, 0)) return 1;
  if (print_variance_rule(c, width)) return 1;
  return print_variance_row(c, "Total", width, s.tss, s.df_t, false, 0, 0) ? 1 : 0;
}

bool store_fit(Interp& in, Fit& fit, const AnovaDesign& d) {
  // The record is written with the number of coefficients first, which names
  // the block's length, then with the count of those kept.
  RegressSummary first = fit.summary;
  first.k = int16_t(fit.coef.b.size());
  return store_summary(in, first) && store_summary(in, fit.summary) && store_matrix(in, "1'x", fit.onex, kFormFull) &&
         store_matrix(in, "x'y", fit.xy, kFormFull) && store_matrix(in, "x'x", fit.V, kFormSymmetric) &&
         store_coefficients(in, fit.coef) && store_matrix(in, "s2", fit.s2, kFormFull) && store_design(in, d);
}

int replay(Interp& in, const AnovaOptions& o, bool sequential_given, bool partial_given) {
  RegressSummary s;
  AnovaDesign d;
  if (estimation_kind(in) != 2 || !load_summary(in, &s) || !load_design(in, &d)) return report_error(in, kErrNoEstimates);
  if (sequential_given || partial_given) {
    d.sequential = o.sequential;
    if (!store_design(in, d)) {
      delete_estimates(in);
      return kErrNoRoom;
    }
  }
  publish_fit_results(in, s);
  return display(in, s, d);
}

}  // namespace

int cmd_anova(Interp& in, int) {
  std::vector<TermText> list;
  int rc = read_term_list(in, &list);
  if (rc != 0) return rc;
  in.decl.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly;
  in.decl.varlist = Allow::kNo;
  in.decl.exp = Allow::kOptional;
  in.decl.options = true;
  in.decl.by_allowed = true;
  rc = standard_parse(in);
  if (rc != 0) return rc;
  const bool by = in.by_state != 0;
  if (by) {
    if (list.empty()) return report_error(in, kErrNotWithBy);
    reset_options(in);
  }
  AnovaOptions o;
  const bool sequential_given = find_option(in, "sequential", 3, false) > 0;
  const bool partial_given = find_option(in, "partial", 4, false) > 0;
  if (sequential_given && partial_given) return report_error(in, kErrSyntax);
  o.sequential = sequential_given;
  if (!list.empty()) {
    rc = list_option(in, "continuous", 4, &o.continuous, &o.continuous_given);
    if (rc == 0) rc = list_option(in, "category", 3, &o.category, &o.category_given);
    if (rc != 0) return rc;
  }
  rc = check_options(in);
  if (rc != 0) return rc;
  if (list.empty()) {
    if (in.parse.exp_given || in.parse.if_given || in.parse.in_given) return report_required(in, "varlist");
    return replay(in, o, sequential_given, partial_given);
  }

  Model m;
  rc = classify(in, list, o, &m);
  if (rc != 0) return rc;
  m.design.sequential = o.sequential;
  Observations obs;
  std::vector<ValueList> values;
  rc = gather(in, m, &obs, &values);
  if (rc != 0) return rc;
  if (obs.count() == 0) return report_error(in, kErrNoObservations);
  Fit fit;
  rc = fit_anova(in, m, obs, values, &fit);
  if (rc != 0) return rc;

  delete_estimates(in);
  if (!store_fit(in, fit, m.design)) {
    delete_estimates(in);
    return kErrNoRoom;
  }
  estimation_kind(in) = 2;
  for (double& r : in.result_table) r = kMissing;
  publish_fit_results(in, fit.summary);
  return display(in, fit.summary, m.design);
}

}  // namespace korex
