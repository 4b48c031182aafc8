// The expression compiler and evaluator on arbitrary text: compiled whole,
// item by item as display splits a line, and as the =exp and if of a
// command line through the tokenizer and the standard parser; whatever
// compiles is evaluated over the data (and past both ends). No input may
// crash, hang or touch memory it does not own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "korex/data/expression.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace {

constexpr int kObservations = 40;

korex::Interp& interpreter() {
  static korex::Interp* in = [] {
    auto* p = new korex::Interp;
    p->console.screen.sink = [](const char*, size_t) {};
    p->console.interrupted = [] { return false; };
    korex::start_interpreter(*p, korex::StartupOptions{}, false);
    korex::DataSet& d = p->data;
    d.set_observations(kObservations);
    const struct {
      const char* name;
      uint8_t type;
    } vars[] = {{"b", korex::kTypeByte},   {"i", korex::kTypeInt},           {"l", korex::kTypeLong},
                {"f", korex::kTypeFloat},  {"x", korex::kTypeDouble},        {"s", korex::string_type(1)},
                {"t", korex::string_type(80)}, {"price", korex::kTypeDouble}, {"prio", korex::kTypeDouble}};
    for (const auto& v : vars) d.new_variable(v.name, v.type);
    std::string long_text(80, 'q');
    for (int o = 1; o <= kObservations; ++o) {
      for (int v = 1; v <= d.K; ++v) {
        if (d.is_string(v))
          d.put_string(v, o, o % 3 == 0 ? std::string_view() : std::string_view(long_text));
        else
          d.put_number(v, o, o % 4 == 0 ? korex::kMissing : (o - 20) * 1.5 * v);
      }
    }
    // A value-label set "lab": 1 "one", 2 "two".
    korex::BlockId b = p->store.create("lab", korex::kBlockValueLabels, 2, 22);
    if (b != korex::kNoBlock) {
      uint8_t data[22] = {2, 0, 1, 0, 2, 0, 'o', 'n', 'e', 0, 0, 0, 0, 0, 't', 'w', 'o'};
      p->store.write(b, 0, data, sizeof data);
    }
    return p;
  }();
  return *in;
}

// Evaluates observation by observation and, where the code allows it, a
// block at a time from the same generator state: the two must agree to the
// bit.
void evaluate(korex::Interp& in, korex::CompiledExpression& e) {
  char buf[korex::kMaxString + 1];
  double one[kObservations + 2], block[kObservations + 2];
  const uint32_t state = in.rng.state;
  korex::begin_evaluation(e);
  for (int o = 0; o <= kObservations + 1; ++o) {
    if (e.type == korex::ResultType::kString) {
      int n = korex::eval_string(in, e, o, buf);
      if (n < 0 || n > korex::kMaxString || buf[n] != '\0') __builtin_trap();
    } else {
      one[o] = korex::eval_number(in, e, o);
    }
  }
  in.rng.state = state;
  korex::begin_evaluation(e);
  if (korex::eval_numbers(in, e, 0, kObservations + 1, block) &&
      std::memcmp(one, block, sizeof one) != 0)
    __builtin_trap();
}

void compile_and_run(korex::Interp& in, const std::string& line, size_t start, size_t end) {
  korex::CompiledExpression e;
  if (korex::compile_expression(in, e, line, start, end) == 0) evaluate(in, e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  korex::Interp& in = interpreter();
  // The first byte chooses the by-group and the range; the rest is the text.
  uint8_t mode = data[0];
  std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  if (line.size() > 999) line.resize(999);
  for (char& c : line)
    if (c == '\n' || c == '\r' || c == 0) c = ' ';
  in.by_state = mode & 1;
  in.by_first = 1 + (mode >> 1) % 8;
  in.by_last = in.by_first + (mode >> 4) % 16;
  in.parse = korex::ParseResults{};
  in.parse.rollback_variables = in.data.K - ((mode >> 5) & 1);
  in.parse.first = in.by_first;
  in.parse.last = in.by_last;
  in.captured_rc = mode;

  // Whole text.
  in.pools.clear();
  compile_and_run(in, line, 0, line.size());

  // Item by item, as display reads a line, and up to the end of an =exp.
  in.pools.clear();
  for (size_t start = 0; start < line.size();) {
    size_t end = korex::expression_extent(line, start, korex::ExpressionEnd::kDisplayItem);
    if (end < start || end > line.size()) __builtin_trap();
    compile_and_run(in, line, start, end);
    start = end + 1;
  }
  size_t end = korex::expression_extent(line, 0, korex::ExpressionEnd::kQualifier);
  if (end > line.size()) __builtin_trap();

  // Through the tokenizer and the standard parser: "=exp if exp".
  in.by_state = 0;
  in.decl = korex::SyntaxDeclaration{};
  in.decl.varlist = korex::Allow::kNo;
  in.decl.exp = korex::Allow::kOptional;
  in.decl.exp_type = korex::SyntaxDeclaration::ExpType::kAny;
  in.decl.options = true;
  in.decl.trailing_text_left = true;
  in.pools.clear();
  in.tok.set_line(std::string("= ").append(line));
  int k = in.data.K;
  if (korex::standard_parse(in) == 0) {
    evaluate(in, in.exp_expr);
    if (!in.if_expr.empty()) evaluate(in, in.if_expr);
    for (int o = 1; o <= in.data.N; ++o) (void)korex::eval_condition(in, o);
  }
  in.if_expr = korex::CompiledExpression{};
  in.exp_expr = korex::CompiledExpression{};
  if (in.data.K != k) in.data.truncate_variables(k);
  return 0;
}
