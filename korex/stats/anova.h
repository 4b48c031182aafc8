// The design of an analysis of variance as its estimates keep it (block
// "anova" of kind 5, beside the blocks regress keeps), for the replay, for
// predict and for tests of whole terms; and the row of the analysis-of-variance
// tables that oneway shares.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace korex {

class Console;
struct Interp;

inline constexpr int kMaxTermVariables = 8;
// Values of one categorical variable (the stored matrices hold at most 255
// rows, the constant included).
inline constexpr int kMaxLevels = 254;

struct AnovaVariable {
  std::string name;
  bool categorical = true;
  std::vector<double> levels;  // ascending; categorical variables only
};

// A term is the product of its categorical variables' effect columns and of
// its continuous variables (a continuous variable may repeat: x*x).
// A categorical variable of L levels has L - 1 columns: column k is 1 at
// level k, -1 at the last level and 0 elsewhere, so the effects of a factor
// sum to zero and a term's partial sum of squares does not depend on how the
// other terms are coded. The columns of a term run with its first variable
// fastest.
struct AnovaTerm {
  std::vector<int> categorical;  // indexes into AnovaDesign::variables
  std::vector<int> continuous;
  int first = 0, columns = 0;    // its columns among the coefficients
  int df = 0;                    // partial: columns not dropped as collinear
  double ss = 0;
  int seq_df = 0;                // sequential
  double seq_ss = 0;
};

struct AnovaDesign {
  std::vector<AnovaVariable> variables;
  std::vector<AnovaTerm> terms;
  int columns = 0;               // design columns; the constant comes after them
  bool sequential = false;       // the table last shown
  std::string label(int term) const;  // "a", "a*b", "a*x"
};

// Writes or reads the block "anova"; store returns false after the store
// printed its failure, load false when there is no valid block.
bool store_design(Interp& in, const AnovaDesign& d);
bool load_design(const Interp& in, AnovaDesign* d);

// The design rows of observations of the data in memory, for predict.
class DesignRows {
 public:
  // Finds the design's variables again by name. Returns 0, or the lookup's
  // code after its message; a variable numbered above `highest` (one the
  // running command made) counts as not found.
  [[nodiscard]] int prepare(Interp& in, const AnovaDesign& d, int highest);
  // The design columns of observation `obs` and the constant (1) after them;
  // false when a value is missing or a level did not occur in the estimation.
  bool fill(const Interp& in, int obs, double* x) const;

 private:
  const AnovaDesign* design_ = nullptr;
  std::vector<int> vars_;
  // Scratch of fill, kept to spare an allocation per observation.
  mutable std::vector<double> value_;
  mutable std::vector<int> level_, term_levels_, term_counts_;
};

// One row of an analysis-of-variance table: the source right-aligned in
// `width` columns and "|", the sum of squares, degrees of freedom, mean square
// and, with `test`, F and its probability. Returns the console's break flag.
bool print_variance_row(Console& c, std::string_view source, int width, double ss, long df, bool test, double F,
                        double p);
// The heading over such rows (a blank line first) and the rule under it.
bool print_variance_heading(Console& c, int width, const char* ss_title);
// The rule of the table: `width` + 1 dashes, "+", 52 dashes.
bool print_variance_rule(Console& c, int width);

}  // namespace korex
