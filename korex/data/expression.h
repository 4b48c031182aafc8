// The expression compiler and evaluator: the text is compiled once per
// command into postfix code, which runs once per observation with fixed
// stacks and no allocation.
//
// Grammar (by operator splitting): a subexpression is split at the rightmost
// top-level occurrence of the first operator of | & == >= <= < > != ~= + - * / ^
// that occurs (not at its first character), so every operator is
// left-associative and earlier operators bind more loosely. A + or - directly
// after - * / ^ (blanks skipped) or after the e of a number's exponent is a
// sign. Operands: !x ~x, "literal", "literal":labelset, numbers, . (missing),
// -x, names, name(args), name[subscript]. Unary minus and not bind tighter
// than every binary operator (-2^2 is 4).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace korex {

struct Interp;

inline constexpr int kMaxCode = 200;
inline constexpr int kMaxSums = 5;
inline constexpr int kMaxConstants = 50;
inline constexpr int kStringPoolBytes = 256;
inline constexpr int kMaxString = 81;   // characters of a string value
inline constexpr int kResultEntries = 21;
inline constexpr int kMaxStackedValues = 100;
inline constexpr int kMaxStackedStrings = 5;

enum class ResultType : uint8_t { kNumeric = 0, kString = 1 };

struct CompiledExpression {
  double sums[kMaxSums] = {};
  uint8_t code[kMaxCode] = {};
  int code_length = 0;
  int sum_count = 0;
  size_t text_start = 0, text_end = 0;  // bounds in the command line
  ResultType type = ResultType::kNumeric;
  // True when the value can change from one observation to the next: the
  // code reads a variable at the current observation, _n, sum(), uniform()
  // or group(). Constants, _N, _rc, _result(), coefficients and subscripted
  // variables alone do not (a subscript that depends does, by its own items).
  bool depends_on_observation = false;
  // True when eval_numbers may run the code over a block of observations:
  // a numeric result with no string items, no subscripts and at most one
  // uniform().
  bool runs_in_blocks = false;
  // True when, besides, the value at an observation depends on nothing but
  // that observation's cells and constants (no uniform(), sum(), _n or
  // group()): the code may then run on disjoint ranges at once, in any order.
  bool observation_local = false;
  // True when each evaluation moves on a state that later ones see (the
  // generator of uniform(), the running sums of sum()): such code must be
  // evaluated for exactly the observations it is for, in their order.
  bool advances_state = false;
  bool empty() const { return code_length == 0; }
};

// Constant pools shared by the expressions of one command; emptied before
// each command compiles its expressions (Dispatch does it).
struct ExpressionPools {
  double constants[kMaxConstants] = {};
  int constant_count = 0;
  char strings[kStringPoolBytes] = {};
  int string_bytes = 0;
  void clear() { constant_count = 0; string_bytes = 0; }
};

// Where an expression ends in a command line.
//
// kQualifier (=exp and if): at the first top-level ',' or at a top-level word
// "if", "in" or "using" standing alone (bounded by characters of the standard
// delimiter set, as the tokenizer would read it), or at the line end.
// "Top level" means outside parentheses, brackets and double quotes.
//
// kDisplayItem (an item of display): as kQualifier, and also at a top-level
// run of blanks that separates two complete operands: the last character
// before the blanks ends an operand (a name or number character, ')' ']' or a
// closing quote) and the first one after them begins one (a name or number
// character, '(' or '"'), or is the '%' of a format; a name followed by '['
// or a function name followed by '(' is not split. So `display "a" 2+2` has
// two items while `display 2 + 2`, `display x - 1` and `display sqrt (4)`
// have one.
// The returned position is that of the ',' / the word / the first blank.
enum class ExpressionEnd {
  kQualifier,
  kDisplayItem,
};

size_t expression_extent(std::string_view line, size_t start, ExpressionEnd mode);

// Compiles line[start, end) into `expr`. Returns 0 or a return code after
// printing the message (198 syntax, 132 unbalanced, 133 unknown function,
// 130 limits, 109 type mismatch, 111 names, 301 no estimates). Variables
// numbered above `in.parse.rollback_variables` (created by the running
// command) cannot be referenced. Numeric constants and literals go to
// `in.pools`.
[[nodiscard]] int compile_expression(Interp& in, CompiledExpression& expr, std::string_view line, size_t start, size_t end);

// Before a loop over observations: clears the running sums.
void begin_evaluation(CompiledExpression& expr);

// Runs the code for observation obs (1-based). The by-group is
// in.by_first..in.by_last while a by prefix runs (in.by_state != 0), else
// 1..N: _n, _N and subscripts refer to it. The processing range, for group()
// and sum(), is in.parse.first..in.parse.last (1..N when last < first).
// sum() accumulates over the calls, so call it for each observation in order.
// A string expression gives the missing value here.
double eval_number(Interp& in, CompiledExpression& expr, int obs);
// The values for observations first..last into out[0 .. last-first], the
// same as eval_number called for each of them in order (sum() and uniform()
// advance as they would), but evaluated a block of observations at a time.
// Returns false, evaluating nothing, unless expr.runs_in_blocks. The caller
// must not change cells between first and last while it runs (generate and
// replace only write the observation whose value they have, which is safe
// because the code reads no other observation). For observation-local code
// it changes nothing outside its own stacks, so threads may run it on
// disjoint ranges of observations at the same time.
bool eval_numbers(Interp& in, CompiledExpression& expr, int first, int last, double* out);
// String result into buf (at least kMaxString+1 bytes); returns its length.
// A numeric expression gives the empty string.
int eval_string(Interp& in, CompiledExpression& expr, int obs, char* buf);
// True when no if condition was given or its value is not 0.
bool eval_condition(Interp& in, int obs);

// The coefficient of `term` in the most recent estimation (for _b[] and
// _coef[]); false when there is none. Defined by the estimation commands.
bool lookup_coefficient(Interp& in, std::string_view term, double* value);

// The number a text spells in the syntax of numbers in expressions (digits,
// a point, an exponent with e, E, d or D), with an optional sign and blanks
// around it as real() accepts. False when it is not a number.
bool read_expression_number(std::string_view text, double* value);

// The random-number generator: X = 69069 X mod 2^31, returning X / 2^31.
struct RandomGenerator {
  uint32_t state = 1001;
  double next() {
    state = uint32_t((uint64_t(69069) * state) & 0x7fffffffu);
    return state / 2147483648.0;
  }
  // The seed rule: 0 becomes 1001, otherwise |n| with its lowest bit set.
  void seed(long n) {
    unsigned long m = n < 0 ? (unsigned long)(-(n + 1)) + 1 : (unsigned long)n;
    state = m == 0 ? 1001u : uint32_t((m | 1u) & 0x7fffffffu);
  }
};

}  // namespace korex
