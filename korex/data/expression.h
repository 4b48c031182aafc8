// The expression compiler and evaluator: the text is compiled once per
// command into postfix code, which runs once per observation with fixed
// stacks and no allocation.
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

enum class ResultType : uint8_t { kNumeric = 0, kString = 1 };

struct CompiledExpression {
  double sums[kMaxSums] = {};
  uint8_t code[kMaxCode] = {};
  int code_length = 0;
  int sum_count = 0;
  size_t text_start = 0, text_end = 0;  // bounds in the command line
  ResultType type = ResultType::kNumeric;
  bool depends_on_observation = false;  // see assert: variables at the current obs, _n, sum(), uniform(), group()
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
enum class ExpressionEnd {
  kQualifier,    // =exp and if: at a top-level ',' or the words if / in / using, or the line end
  kDisplayItem,  // display: also at a top-level blank that separates two items
};

// Finds the end of the expression that starts at `start` in `line`.
size_t expression_extent(std::string_view line, size_t start, ExpressionEnd mode);

// Compiles line[start, end) into `expr`. Returns 0 or a return code after
// printing the message. Variables created after the command began (numbers
// above `in.parse.rollback_variables`) cannot be referenced.
[[nodiscard]] int compile_expression(Interp& in, CompiledExpression& expr, std::string_view line, size_t start, size_t end);

// Before a loop over observations: clears the running sums.
void begin_evaluation(CompiledExpression& expr);
// Runs the code for observation i (1-based).
double eval_number(Interp& in, CompiledExpression& expr, int obs);
// String result into buf (at least kMaxString+1 bytes); returns its length.
int eval_string(Interp& in, CompiledExpression& expr, int obs, char* buf);
// True when no if condition was given or its value is not 0.
bool eval_condition(Interp& in, int obs);

// The random-number generator: X = 69069 X mod 2^31, returning X / 2^31.
struct RandomGenerator {
  uint32_t state = 1001;
  double next() {
    state = uint32_t((uint64_t(69069) * state) & 0x7fffffffu);
    return state / 2147483648.0;
  }
  // The seed rule: 0 becomes 1001, negative made positive, even raised by 1.
  void seed(long n) {
    unsigned long m = n < 0 ? (unsigned long)(-(n + 1)) + 1 : (unsigned long)n;
    state = m == 0 ? 1001u : uint32_t((m | 1u) & 0x7fffffffu);
  }
};

}  // namespace korex
