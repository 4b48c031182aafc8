// The expression compiler: operator splitting over the text, postfix code
// out, with a type stack that mirrors the evaluation.
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "korex/data/expression.h"
#include "korex/data/expression_code.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

// The scanned text must fit the 32-byte buffer of number_value, so callers refuse a spelling
// longer than this before converting it.
constexpr int kMaxNumberLength = 24;
constexpr int kMaxNameLength = 11;
// Every level of recursion emits at least one code byte, so deeper texts
// could never fit; the bound only keeps hostile input off the machine stack.
constexpr int kMaxRecursion = 2 * kMaxCode;

constexpr double kPi = 3.141592653589793;

// Binary operators in splitting order: the earlier ones bind more loosely.
// Order matters: "<=" and ">=" must come before "<" and ">".
struct BinaryRow {
  // The text is compared at a position by find_split, and the length is also the distance from the
  // split to the start of the right operand.
  const char* text;
  int length;
  Op numeric;
  Op string;  // 0 when the operator does not exist for strings
};
constexpr BinaryRow kBinaryOperators[] = {
    {"|", 1, kOpOr, Op(0)},      {"&", 1, kOpAnd, Op(0)},     {"==", 2, kOpEq, kOpStrEq},
    {">=", 2, kOpGe, kOpStrGe},  {"<=", 2, kOpLe, kOpStrLe},  {"<", 1, kOpLt, kOpStrLt},
    {">", 1, kOpGt, kOpStrGt},   {"!=", 2, kOpNe, kOpStrNe},  {"~=", 2, kOpNe, kOpStrNe},
    {"+", 1, kOpAdd, kOpConcat}, {"-", 1, kOpSub, Op(0)},     {"*", 1, kOpMul, Op(0)},
    {"/", 1, kOpDiv, Op(0)},     {"^", 1, kOpPow, Op(0)},
};

// Functions: argument types as letters (n number, s string); a variadic
// function repeats its one letter for every argument.
struct FunctionRow {
  // Matched exactly and with case, so "Abs" is not "abs". The argument counts and types are
  // checked while compiling, before the function's operation is emitted.
  const char* name;
  Op op;
  int min_args;
  int max_args;  // -1: no upper bound
  const char* types;
  ResultType result;
  bool depends;  // its value changes with the observation by itself
};
constexpr ResultType N = ResultType::kNumeric;
constexpr ResultType S = ResultType::kString;
constexpr FunctionRow kFunctions[] = {
    {"abs", kOpAbs, 1, 1, "n", N, false},
    {"sqrt", kOpSqrt, 1, 1, "n", N, false},
    {"log", kOpLog, 1, 1, "n", N, false},
    {"exp", kOpExp, 1, 1, "n", N, false},
    {"sin", kOpSin, 1, 1, "n", N, false},
    {"cos", kOpCos, 1, 1, "n", N, false},
    {"atan", kOpAtan, 1, 1, "n", N, false},
    {"int", kOpInt, 1, 1, "n", N, false},
    {"float", kOpFloat, 1, 1, "n", N, false},
    {"sign", kOpSign, 1, 1, "n", N, false},
    {"mod", kOpMod, 2, 2, "nn", N, false},
    {"max", kOpMax, 2, -1, "n", N, false},
    {"min", kOpMin, 2, -1, "n", N, false},
    {"cond", kOpCond, 3, 3, "nnn", N, false},
    {"recode", kOpRecode, 3, -1, "n", N, false},
    {"autocode", kOpAutocode, 4, 4, "nnnn", N, false},
    {"group", kOpGroup, 1, 1, "n", N, true},
    {"sum", kOpSum, 1, 1, "n", N, true},
    {"uniform", kOpUniform, 0, 0, "", N, true},
    {"_result", kOpResult, 1, 1, "n", N, false},
    {"normprob", kOpNormprob, 1, 1, "n", N, false},
    {"invnorm", kOpInvnorm, 1, 1, "n", N, false},
    {"chiprob", kOpChiprob, 2, 2, "nn", N, false},
    {"tprob", kOpTprob, 2, 2, "nn", N, false},
    {"fprob", kOpFprob, 3, 3, "nnn", N, false},
    {"length", kOpLength, 1, 1, "s", N, false},
    {"real", kOpReal, 1, 1, "s", N, false},
    {"index", kOpIndex, 2, 2, "ss", N, false},
    {"string", kOpStringOf, 1, 1, "n", S, false},
    {"substr", kOpSubstr, 3, 3, "snn", S, false},
    {"lower", kOpLower, 1, 1, "s", S, false},
    {"upper", kOpUpper, 1, 1, "s", S, false},
};

// Returns null for an unknown name. compile_call turns that into error 133, while
// expression_extent uses it to decide whether a name before a blank and "(" is a call.
const FunctionRow* find_function(std::string_view name) {
  for (const FunctionRow& f : kFunctions)
    if (name == f.name) return &f;
  return nullptr;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// Characters that may continue a name or a word: none of the operators,
// brackets, quotes, blanks or other delimiters.
bool is_name_char(char c) {
  // The point counts, so "a.b" is scanned as one name. The cast matters where char is signed: a
  // byte of 128 or more would otherwise be negative and fail the comparison.
  return is_name_start(c) || is_digit(c) || c == '.' || static_cast<unsigned char>(c) >= 128;
}

// The characters of the standard delimiter set of the tokenizer.
bool is_standard_delimiter(char c) {
  return c == '\0' || std::strchr(" \\\"'`~:;,<>/?!@|#$%^&*()-+=[]{}", c) != nullptr;
}

// Scans a number: digits, a point, digits, an exponent e/E/d/D with an
// optional sign and digits. Returns its length, 0 when text does not begin
// with one.
size_t scan_number(std::string_view s) {
  // Digits on both sides of the point are counted together, so "5." and ".5" are numbers while "."
  // alone gives 0 and is left to the caller.
  size_t i = 0, digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t exp_digits = 0;
    while (j < s.size() && is_digit(s[j])) ++j, ++exp_digits;
    // The exponent belongs to the number if at least one digit follows it. For "2e" the length is
    // 1, and callers that need the whole text to match then refuse it.
    if (exp_digits > 0) i = j;
  }
  return i;
}

// Converts a scanned number; beyond the double range it is the missing
// value (or 0 for tiny magnitudes).
double number_value(std::string_view s) {
  char buf[kMaxNumberLength + 8] = {};
  size_t n = 0;
  bool negative_exponent = false;
  for (size_t i = 0; i < s.size() && n + 1 < sizeof buf; ++i) {
    char c = s[i];
    // std::from_chars knows just e and E as exponent letters, so the d and D forms are rewritten:
    // "1d3" is converted as "1e3".
    if (c == 'd' || c == 'D' || c == 'E') c = 'e';
    if (c == '-' && n > 0 && buf[n - 1] == 'e') negative_exponent = true;
    buf[n++] = c;
  }
  double v = 0;
  auto r = std::from_chars(buf, buf + n, v);
  // The conversion reports too large and too small in the same way, so the exponent's sign tells
  // them apart: "1e400" becomes missing and "1e-400" becomes 0.
  if (r.ec == std::errc::result_out_of_range) return negative_exponent ? 0 : kMissing;
  if (r.ec != std::errc()) return kMissing;
  return v;
}

// Recursive compiler for one expression. Each compile step that succeeds emits the code of its
// part and leaves exactly one more type on the type stack, so the caller can pop its operands
// without an underflow check. A nonzero return code is passed straight up, with the message
// already printed.
class Compiler {
 public:
  Compiler(Interp& in, CompiledExpression& e, std::string_view line) : in_(in), e_(e), t_(line) {}

  int run(size_t start, size_t end) {
    // The structure must be scanned first: the later steps index depth_, quoted_ and match_ and
    // rely on balanced brackets and quotes.
    int rc = scan_structure(start, end);
    if (rc != 0) return rc;
    rc = compile(start, end);
    if (rc != 0) return rc;
    if (sp_ != 1) return syntax();
    e_.type = types_[0];
    return 0;
  }

 private:
  Interp& in_;
  CompiledExpression& e_;
  std::string_view t_;
  // Positions are those of the whole command line, but the three vectors cover just the
  // expression, so the accessors subtract this start. They hold for start up to end - 1, not for
  // end itself.
  size_t base_ = 0;
  // Per character of the text: the bracket depth before it, whether it lies
  // inside a literal (quotes included), and for an opening bracket the
  // position of its closing one.
  std::vector<int> depth_;
  std::vector<char> quoted_;
  std::vector<int> match_;
  // The types of the values the code emitted so far would leave on the stack, with sp_ their
  // number and strings_ how many are strings. Checking the limits here means a text that needs too
  // deep a stack is refused before it runs.
  ResultType types_[kMaxStackedValues] = {};
  int sp_ = 0;
  int strings_ = 0;
  int recursion_ = 0;

  int depth(size_t i) const { return depth_[i - base_]; }
  bool quoted(size_t i) const { return quoted_[i - base_] != 0; }
  int match(size_t i) const { return match_[i - base_]; }

  // --- messages -------------------------------------------------------
  int print_error(const std::string& text, int rc) {
    // Raises the output level for this message alone and hands rc back, so that a caller can print
    // and return in one statement.
    LevelGuard g(in_.console, kLevelError);
    in_.console.print(text);
    return rc;
  }
  int syntax() { return report_error(in_, kErrSyntax); }
  int too_long() { return report_error(in_, kErrExpressionTooLong); }
  int mismatch() { return report_error(in_, kErrTypeMismatch); }

  // --- structure: quotes and brackets ---------------------------------
  int scan_structure(size_t start, size_t end) {
    base_ = start;
    size_t n = end - start;
    depth_.assign(n, 0);
    quoted_.assign(n, 0);
    match_.assign(n, -1);
    std::vector<size_t> open;
    bool in_quote = false;
    for (size_t i = start; i < end; ++i) {
      char c = t_[i];
      // An opening bracket has the depth outside it and its closing one the depth inside: "(a)"
      // gives 0, 1, 1. An operand that starts with a bracket therefore has its own outer level at
      // its first character, which find_split uses.
      depth_[i - start] = int(open.size());
      if (in_quote || c == '"') {
        // Marked before the state flips, so both quotes count as part of the literal. The continue
        // keeps brackets inside a literal out of the balance.
        quoted_[i - start] = 1;
        if (c == '"') in_quote = !in_quote;
        continue;
      }
      if (c == '(' || c == '[') {
        open.push_back(i);
      } else if (c == ')' || c == ']') {
        if (open.empty()) return print_error("too many ')' or ']'\n", 132);
        match_[open.back() - start] = int(i);
        open.pop_back();
        depth_[i - start] = int(open.size()) + 1;
      }
    }
    if (in_quote) return print_error("too few quotes\n", 132);
    if (!open.empty()) return print_error("too few ')' or ']'\n", 132);
    return 0;
  }

  // --- code and stacks ------------------------------------------------
  int emit(uint8_t op) {
    // Checked before writing, so a refused item leaves the code and its length as they were.
    if (e_.code_length + 1 > kMaxCode) return too_long();
    e_.code[e_.code_length++] = op;
    return 0;
  }
  // The operand has to fit one byte. Constant indexes stay below 50, string offsets below 256 and
  // sum numbers at 5 or less, and find_variable refuses variable numbers above 255. Raising a pool
  // limit past 256 would make operands wrap.
  int emit(uint8_t op, int operand) {
    if (e_.code_length + 2 > kMaxCode) return too_long();
    e_.code[e_.code_length++] = op;
    e_.code[e_.code_length++] = uint8_t(operand);
    return 0;
  }
  int push_type(ResultType t) {
    if (sp_ >= kMaxStackedValues) return too_long();
    if (t == ResultType::kString) {
      if (strings_ >= kMaxStackedStrings) return too_long();
      ++strings_;
    }
    types_[sp_++] = t;
    return 0;
  }
  // Has no check for an empty stack: call it just for operands that were compiled successfully.
  ResultType pop_type() {
    ResultType t = types_[--sp_];
    if (t == ResultType::kString) --strings_;
    return t;
  }
  ResultType top_type() const { return types_[sp_ - 1]; }

  // Equal values share one slot, also across the expressions of a command, so a repeated number
  // does not use up the pool. Slots are not moved once given, because code already emitted refers
  // to them by index.
  int add_constant(double v, int* index) {
    ExpressionPools& p = in_.pools;
    for (int i = 0; i < p.constant_count; ++i)
      if (p.constants[i] == v) {
        *index = i;
        return 0;
      }
    if (p.constant_count >= kMaxConstants) return print_error("too many literals\n", 130);
    p.constants[p.constant_count] = v;
    *index = p.constant_count++;
    return 0;
  }
  int push_constant(double v) {
    int index = 0;
    int rc = add_constant(v, &index);
    if (rc == 0) rc = emit(kOpNumber, index);
    if (rc == 0) rc = push_type(ResultType::kNumeric);
    return rc;
  }
  int push_literal(std::string_view text) {
    ExpressionPools& p = in_.pools;
    int offset = -1;
    // The pool is a run of NUL-terminated strings, walked one string at a time. With "ab" and "c"
    // stored, the strings start at offsets 0 and 3 and string_bytes is 5.
    for (int i = 0; i < p.string_bytes;) {
      size_t len = strnlen(p.strings + i, size_t(p.string_bytes - i));
      if (std::string_view(p.strings + i, len) == text) {
        offset = i;
        break;
      }
      i += int(len) + 1;
    }
    if (offset < 0) {
      // The extra byte is the terminator. As the pool has 256 bytes, an accepted offset is at most
      // 255 and fits the operand byte.
      if (p.string_bytes + int(text.size()) + 1 > kStringPoolBytes) return print_error("too many literals\n", 130);
      offset = p.string_bytes;
      std::memcpy(p.strings + offset, text.data(), text.size());
      p.strings[offset + text.size()] = '\0';
      p.string_bytes += int(text.size()) + 1;
    }
    int rc = emit(kOpString, offset);
    if (rc == 0) rc = push_type(ResultType::kString);
    return rc;
  }

  // --- the grammar ----------------------------------------------------
  void trim(size_t& lo, size_t& hi) const {
    while (lo < hi && t_[lo] == ' ') ++lo;
    while (hi > lo && t_[hi - 1] == ' ') --hi;
  }

  bool top_level(size_t i, int level) const { return !quoted(i) && depth(i) == level; }

  // A '+' or '-' at i that is a sign rather than an operator: after
  // - * / ^ (blanks skipped), or the sign of a number's exponent.
  bool is_sign(size_t lo, size_t i) const {
    // In "a - -b" the character before the second minus is another minus, so the second is a sign
    // and the split falls on the first. A minus after a looser operator, as in "a == -b", needs no
    // test: that operator splits first and leaves the minus at the start of its part, where
    // find_split does not look.
    size_t j = i;
    while (j > lo && t_[j - 1] == ' ') --j;
    if (j > lo) {
      char p = t_[j - 1];
      if (p == '-' || p == '*' || p == '/' || p == '^') return true;
    }
    // Walks back over the digits and point before the e. In "1e-5" it reaches the start of the
    // part, so the minus belongs to the number. In "x1e-5" it stops at the x, a name character, so
    // the text is the name x1e minus 5.
    if (i >= lo + 2 && (t_[i - 1] == 'e' || t_[i - 1] == 'E')) {
      size_t k = i - 1, digits = 0;
      while (k > lo && (is_digit(t_[k - 1]) || t_[k - 1] == '.')) {
        if (is_digit(t_[k - 1])) ++digits;
        --k;
      }
      if (digits > 0 && (k == lo || !is_name_char(t_[k - 1]))) return true;
    }
    return false;
  }

  // Searches from the right, which makes the operators left-associative: "8-3-2" splits at the
  // second minus and is computed as (8-3)-2 = 3. The first character is not tried, since an
  // operator there would have no left operand.
  size_t find_split(size_t lo, size_t hi, const BinaryRow& row) const {
    int level = depth(lo);
    size_t len = size_t(row.length);
    // Needs room for the operator and one character before it. The test also keeps hi - len below
    // from wrapping around for a part shorter than the operator.
    if (hi - lo < len + 1) return std::string_view::npos;
    for (size_t i = hi - len; i > lo; --i) {
      if (!top_level(i, level) || t_.compare(i, len, row.text) != 0) continue;
      if (len == 1 && (row.text[0] == '+' || row.text[0] == '-') && is_sign(lo, i)) continue;
      return i;
    }
    return std::string_view::npos;
  }

  int compile(size_t lo, size_t hi) {
    // Counts the calls now active, not the total, so a long flat expression is limited by the code
    // size and a deeply nested one by this bound as well.
    if (recursion_ >= kMaxRecursion) return too_long();
    ++recursion_;
    int rc = compile_part(lo, hi);
    --recursion_;
    return rc;
  }

  int compile_part(size_t lo, size_t hi) {
    trim(lo, hi);
    if (lo == hi) return syntax();
    // Brackets are removed when the first one closes at the very last character. "(a)+(b)" also
    // begins and ends with brackets, but its first one closes after the a, so it is left for the
    // operator split.
    while ((t_[lo] == '(' || t_[lo] == '[') && match(lo) == int(hi - 1)) {
      ++lo;
      --hi;
      trim(lo, hi);
      if (lo == hi) return syntax();
    }
    // The first row that occurs at the outer level decides the split, and this is where precedence
    // comes from. For "1+2*3" the + row is reached before the * row, so the parts are 1 and 2*3
    // and the code order is 1, 2, 3, *, +.
    for (const BinaryRow& row : kBinaryOperators) {
      size_t at = find_split(lo, hi, row);
      if (at == std::string_view::npos) continue;
      int rc = compile(lo, at);
      if (rc == 0) rc = compile(at + size_t(row.length), hi);
      if (rc != 0) return rc;
      // The right operand was compiled last, so its type is on top. Numbers and strings do not mix
      // under a binary operator.
      ResultType b = pop_type(), a = pop_type();
      if (a != b) return mismatch();
      if (a == ResultType::kString) {
        if (row.string == Op(0)) return mismatch();
        rc = emit(row.string);
        // Joining strings gives a string; the string comparisons give a number.
        if (rc == 0) rc = push_type(row.string == kOpConcat ? ResultType::kString : ResultType::kNumeric);
        return rc;
      }
      rc = emit(row.numeric);
      if (rc == 0) rc = push_type(ResultType::kNumeric);
      return rc;
    }
    return compile_operand(lo, hi);
  }

  int compile_operand(size_t lo, size_t hi) {
    char c = t_[lo];
    // No binary operator is left at this level, so the rest of the part is the operand of the sign
    // or the not. Going through compile again allows repeated ones, such as "!!x".
    if (c == '!' || c == '~' || c == '-') {
      int rc = compile(lo + 1, hi);
      if (rc != 0) return rc;
      if (top_type() != ResultType::kNumeric) return mismatch();
      pop_type();
      rc = emit(c == '-' ? kOpNeg : kOpNot);
      if (rc == 0) rc = push_type(ResultType::kNumeric);
      return rc;
    }
    if (c == '"') return compile_literal(lo, hi);
    if (is_digit(c) || c == '.') {
      std::string_view text = t_.substr(lo, hi - lo);
      size_t n = scan_number(text);
      if (n == text.size()) {
        if (n > size_t(kMaxNumberLength)) return syntax();
        return push_constant(number_value(text));
      }
      // A point that does not begin a number is the missing value, alone or followed by name
      // characters: "." and ".a" both give it, while ".5" was taken as a number above.
      if (c == '.') {
        for (char ch : text.substr(1))
          if (!is_name_char(ch)) return syntax();
        return push_constant(kMissing);
      }
      return syntax();
    }
    if (is_name_start(c)) return compile_name(lo, hi);
    return syntax();
  }

  int compile_literal(size_t lo, size_t hi) {
    size_t close = t_.find('"', lo + 1);
    if (close == std::string_view::npos || close >= hi) return syntax();
    // A literal longer than kMaxString keeps its first 81 characters without a message.
    std::string_view text = t_.substr(lo + 1, close - lo - 1);
    if (text.size() > size_t(kMaxString)) text = text.substr(0, size_t(kMaxString));
    if (close == hi - 1) return push_literal(text);
    // Text after the closing quote must be a colon and the name of a value-label set. The whole
    // operand then becomes a numeric constant, looked up now and not when the code runs.
    if (t_[close + 1] != ':') return syntax();
    std::string_view set = t_.substr(close + 2, hi - close - 2);
    if (set.empty() || set.size() > 8 || !is_valid_name(set)) return syntax();
    return push_constant(value_label_constant(text, set));
  }

  // The value that the value-label set gives the label text; the missing
  // value and a note when the set or the label does not exist.
  double value_label_constant(std::string_view text, std::string_view set) {
    // The block holds an int16 count n, then n int16 values, then n labels of 8 bytes, 2 + 10n
    // bytes in all. For n = 3 the values start at byte 2, the labels at byte 8, and the block
    // needs 32 bytes. The size is compared with the block before anything past the count is read.
    BlockId b = in_.store.find(set, kBlockValueLabels);
    if (b != kNoBlock && text.size() <= 8) {
      const uint8_t* d = in_.store.data(b);
      int room = in_.store.data_bytes(b);
      int16_t n = 0;
      if (room >= 2) std::memcpy(&n, d, 2);
      if (n > 0 && 2 + 10 * int(n) <= room) {
        const uint8_t* labels = d + 2 + 2 * n;
        for (int i = 0; i < n; ++i) {
          // A label of the full 8 characters has no terminator, hence the bounded length. The
          // first entry with the text wins. The numbers are copied out with memcpy because the
          // block gives plain bytes.
          const char* label = reinterpret_cast<const char*>(labels + 8 * i);
          if (std::string_view(label, strnlen(label, 8)) == text) {
            int16_t value;
            std::memcpy(&value, d + 2 + 2 * i, 2);
            return value;
          }
        }
      }
    }
    LevelGuard g(in_.console, kLevelNote);
    in_.console.print("(" + std::string(text) + " not found)\n");
    return kMissing;
  }

  int compile_name(size_t lo, size_t hi) {
    size_t j = lo;
    while (j < hi && is_name_char(t_[j])) ++j;
    std::string name(t_.substr(lo, j - lo));
    if (name.size() > size_t(kMaxNameLength)) return syntax();
    size_t k = j;
    while (k < hi && t_[k] == ' ') ++k;
    if (k == hi) return compile_plain_name(name);
    // The bracket after the name must close at the end of the operand, so "x[1] y" is a syntax
    // error. For a character that is not an opening bracket match is -1, which fails here too.
    if (match(k) != int(hi - 1)) return syntax();
    if (t_[k] == '(') return compile_call(name, k, hi - 1);
    if (t_[k] == '[') return compile_subscript(name, k, hi - 1);
    return syntax();
  }

  // The built-in names are tested first, so they win over a variable of the same name. _pi is
  // stored as an ordinary constant and has no operation of its own.
  int compile_plain_name(const std::string& name) {
    int rc;
    if (name == "_n") {
      e_.depends_on_observation = true;
      rc = emit(kOpObsInGroup);
    } else if (name == "_N") {
      rc = emit(kOpGroupSize);
    } else if (name == "_cons") {
      rc = emit(kOpOne);
    } else if (name == "_rc") {
      rc = emit(kOpCapturedRc);
    } else if (name == "_pi") {
      return push_constant(kPi);
    } else {
      int v = 0;
      if ((rc = find_variable(name, &v)) != 0) return rc;
      bool is_string = in_.data.is_string(v);
      e_.depends_on_observation = true;
      rc = emit(is_string ? kOpStringVariable : kOpVariable, v);
      if (rc == 0) rc = push_type(is_string ? ResultType::kString : ResultType::kNumeric);
      return rc;
    }
    if (rc == 0) rc = push_type(ResultType::kNumeric);
    return rc;
  }

  int find_variable(const std::string& name, int* v) {
    int r = in_.data.find_variable(name, LookupMode::kExisting);
    if (r < 0) return report_lookup_error(in_, r, name);
    // A variable the running command has just created counts as not found, unless the command's
    // declaration lets expressions see it. A number above 255 is refused in the same way because
    // the operand is one byte.
    if ((r > in_.parse.rollback_variables && !in_.decl.if_sees_new_variables) || r > 255)
      return report_name_error(in_, kNameNotFound, name);
    *v = r;
    return 0;
  }

  int compile_subscript(const std::string& name, size_t open, size_t close) {
    if (name == "_b" || name == "_coef") return compile_coefficient(open, close);
    int v = 0;
    // The variable is looked up before the subscript is compiled, so an unknown name is reported
    // first. The subscript's code is emitted before the item that uses it: "x[_n-1]" gives _n, 1,
    // minus, then the subscript item for x. The variable itself does not mark the expression as
    // depending on the observation.
    int rc = find_variable(name, &v);
    if (rc == 0) rc = compile(open + 1, close);
    if (rc != 0) return rc;
    if (pop_type() != ResultType::kNumeric) return mismatch();
    bool is_string = in_.data.is_string(v);
    rc = emit(is_string ? kOpStringSubscript : kOpSubscript, v);
    if (rc == 0) rc = push_type(is_string ? ResultType::kString : ResultType::kNumeric);
    return rc;
  }

  // The text between the brackets is a term name, not an expression, and is not compiled. The
  // coefficient's present value goes into the constant pool, so later estimates do not change code
  // already compiled.
  int compile_coefficient(size_t open, size_t close) {
    size_t lo = open + 1, hi = close;
    trim(lo, hi);
    std::string term(t_.substr(lo, hi - lo));
    double value = 0;
    if (!lookup_coefficient(in_, term, &value)) {
      // Tells apart having no estimates at all from estimates without this term.
      if (in_.store.find("_coef", kBlockEstimates) == kNoBlock) return report_error(in_, kErrNoEstimates);
      return report_name_error(in_, kNameNotFound, term);
    }
    int rc = emit(kOpCoefficient, term_number(term));
    if (rc == 0) rc = push_constant(value);
    return rc;
  }

  // Position (1-based) of the term among the stored coefficient names, 0
  // when it cannot be told; only a marker for commands that read the code.
  int term_number(const std::string& term) const {
    // The names are stored 9 bytes apart. The count is checked against the block size, and against
    // 255 because the result becomes an operand byte.
    BlockId b = in_.store.find("_coef", kBlockEstimates);
    if (b == kNoBlock) return 0;
    int p = in_.store.length(b);
    const char* names = reinterpret_cast<const char*>(in_.store.data(b));
    if (p <= 0 || p > 255 || 9 * p > in_.store.data_bytes(b)) return 0;
    for (int i = 0; i < p; ++i)
      if (std::string_view(names + 9 * i, strnlen(names + 9 * i, 9)) == term) return i + 1;
    return 0;
  }

  int compile_call(const std::string& name, size_t open, size_t close) {
    const FunctionRow* f = find_function(name);
    if (f == nullptr) return print_error("Unknown function " + name + "()\n", 133);
    // Arguments: split at the top-level commas inside the parentheses.
    size_t bounds[kMaxStackedValues + 2];
    int count = 0;
    size_t lo = open + 1, hi = close;
    // The trimmed bounds serve just to see whether there are arguments, so "uniform( )" counts
    // none.
    trim(lo, hi);
    if (lo < hi) {
      int level = depth(open) + 1;
      bounds[count++] = open + 1;
      for (size_t i = open + 1; i < close; ++i) {
        if (t_[i] != ',' || !top_level(i, level)) continue;
        // count can reach 101 here and the end mark is then written at index 101, the last element
        // of bounds.
        if (count > kMaxStackedValues) return too_long();
        bounds[count++] = i + 1;
      }
      // Argument a runs from bounds[a] to bounds[a + 1] - 1, so the closing bracket is treated
      // like a comma. In "max(x,y)" the bounds are 4, 6 and 8, which give positions 4 to 5 for x
      // and 6 to 7 for y, ends excluded.
      bounds[count] = close + 1;  // one past each argument's comma
    }
    if (count < f->min_args || (f->max_args >= 0 && count > f->max_args)) return syntax();
    if (f->op == kOpSum && e_.sum_count >= kMaxSums) return print_error("Too many SUMs\n", 130);
    // Compiled from last to first, so the first argument ends on top of the stack: "mod(7,3)"
    // gives 3, 7, mod. Changing the order would swap the arguments of functions such as mod and
    // substr.
    for (int a = count - 1; a >= 0; --a) {
      int rc = compile(bounds[a], bounds[a + 1] - 1);
      if (rc != 0) return rc;
      char want = f->max_args < 0 ? f->types[0] : f->types[a];
      ResultType expected = want == 's' ? ResultType::kString : ResultType::kNumeric;
      if (top_type() != expected) return mismatch();
    }
    for (int a = 0; a < count; ++a) pop_type();
    int rc;
    // These accept varying numbers of arguments, so the count goes into the code to tell how many
    // values belong to the call.
    if (f->op == kOpMax || f->op == kOpMin || f->op == kOpRecode) {
      rc = emit(f->op, count);
    } else if (f->op == kOpSum) {
      // Tested again because the arguments may have used accumulators themselves. In "sum(sum(x))"
      // the inner call is compiled first and gets number 1, the outer one number 2.
      if (e_.sum_count >= kMaxSums) return print_error("Too many SUMs\n", 130);
      rc = emit(f->op, ++e_.sum_count);
    } else {
      rc = emit(f->op);
    }
    if (f->depends) e_.depends_on_observation = true;
    if (rc == 0) rc = push_type(f->result);
    return rc;
  }
};

}  // namespace

// Resets expr, compiles into it, then derives the flags by reading the finished code. The pools
// are added to and not cleared here, since other expressions of the same command may already use
// them.
int compile_expression(Interp& in, CompiledExpression& expr, std::string_view line, size_t start, size_t end) {
  expr = CompiledExpression{};
  if (end > line.size()) end = line.size();
  if (start > end) start = end;
  expr.text_start = start;
  expr.text_end = end;
  Compiler c(in, expr, line);
  int rc = c.run(start, end);
  // With the length at 0 the expression counts as empty after a failure, so a partly built code is
  // not left to be run.
  if (rc != 0) {
    expr.code_length = 0;
    expr.sum_count = 0;
    expr.depends_on_observation = false;
    return rc;
  }
  expr.runs_in_blocks = expr.type == ResultType::kNumeric;
  bool positional = false;
  int draws = 0;
  // Steps over operand bytes, which could otherwise be mistaken for operations: a variable number
  // may equal the code of any item.
  for (int pc = 0; pc < expr.code_length; pc += has_operand(expr.code[pc]) ? 2 : 1) {
    draws += expr.code[pc] == kOpUniform;
    if (single_observation_item(expr.code[pc])) expr.runs_in_blocks = false;
    if (position_dependent_item(expr.code[pc])) positional = true;
    if (expr.code[pc] == kOpUniform || expr.code[pc] == kOpSum) expr.advances_state = true;
  }
  // Each observation takes its random numbers in turn, item after item; a
  // block would give the first item's numbers to all its observations first.
  if (draws > 1) expr.runs_in_blocks = false;
  // Follows the tests above, so code with two uniform() calls or a string item is not
  // observation-local either.
  expr.observation_local = expr.runs_in_blocks && !positional;
  return 0;
}

void begin_evaluation(CompiledExpression& expr) {
  for (double& s : expr.sums) s = 0;
}

// Shares the scanner and conversion of the compiler, so a text read as data and a number in an
// expression get the same value. *value is left alone when the result is false.
bool read_expression_number(std::string_view text, double* value) {
  size_t lo = 0, hi = text.size();
  while (lo < hi && text[lo] == ' ') ++lo;
  while (hi > lo && text[hi - 1] == ' ') --hi;
  bool negative = false;
  if (lo < hi && (text[lo] == '-' || text[lo] == '+')) {
    negative = text[lo] == '-';
    ++lo;
  }
  std::string_view s = text.substr(lo, hi - lo);
  // The whole rest must be the number. A blank between sign and digits, as in "- 5", fails because
  // the scan then begins at a blank.
  if (s.empty() || s.size() > size_t(kMaxNumberLength) || scan_number(s) != s.size()) return false;
  // The missing value keeps its sign, since its negative would be an ordinary number and not
  // missing.
  double v = number_value(s);
  *value = negative && v != kMissing ? -v : v;
  return true;
}

// Finds the end without judging the text. An open quote or bracket carries the extent to the line
// end, and the compiler's structure scan reports the imbalance afterwards.
size_t expression_extent(std::string_view line, size_t start, ExpressionEnd mode) {
  if (start >= line.size()) return line.size();
  int depth = 0;
  bool in_quote = false;
  size_t i = start;
  for (; i < line.size(); ++i) {
    char c = line[i];
    if (in_quote) {
      if (c == '"') in_quote = false;
      continue;
    }
    if (c == '"') {
      in_quote = true;
      continue;
    }
    if (c == '(' || c == '[') {
      ++depth;
      continue;
    }
    if (c == ')' || c == ']') {
      --depth;
      continue;
    }
    if (depth > 0) continue;
    if (c == ',') break;
    // Takes a whole word at once, so "if" is recognized alone but not inside "ifx". After another
    // word i is set to its last character, and the loop goes on with the delimiter behind it.
    if (is_name_char(c) && (i == start || is_standard_delimiter(line[i - 1]))) {
      size_t j = i;
      while (j < line.size() && !is_standard_delimiter(line[j])) ++j;
      std::string_view word = line.substr(i, j - i);
      if (word == "if" || word == "in" || word == "using") break;
      i = j - 1;
      continue;
    }
    if (c == ' ' && mode == ExpressionEnd::kDisplayItem) {
      size_t before = i;
      while (before > start && line[before - 1] == ' ') --before;
      size_t after = i;
      while (after < line.size() && line[after] == ' ') ++after;
      if (before > start && after < line.size()) {
        // Looks at the characters on both sides of the blanks. In "x -1" the next one is a minus,
        // which does not begin an operand here, so the text stays one item.
        char p = line[before - 1], q = line[after];
        bool ends_operand = is_name_char(p) || p == ')' || p == ']' || p == '"';
        bool starts_operand = is_name_char(q) || q == '(' || q == '"' || q == '%';
        // A name and its subscript, or a function and its arguments, stay together.
        if (is_name_char(p) && q == '[') starts_operand = false;
        // The name before the blanks is read backwards and looked up: "x (4)" is two items because
        // x is not a function.
        if (is_name_char(p) && q == '(') {
          size_t w = before;
          while (w > start && is_name_char(line[w - 1])) --w;
          if (find_function(line.substr(w, before - w)) != nullptr) starts_operand = false;
        }
        if (ends_operand && starts_operand) break;
      }
      // Skips the rest of the run, so the same blanks are not examined again.
      i = after - 1;
    }
  }
  return i;
}

}  // namespace korex
