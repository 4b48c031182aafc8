// The tokenizer and the standard parser on arbitrary command lines, under
// every declaration: no input may crash, hang or touch memory it does not own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace {

korex::Interp& interpreter() {
  static korex::Interp* in = [] {
    auto* p = new korex::Interp;
    korex::StartupOptions options;
    korex::start_interpreter(*p, options, false);
    p->data.set_observations(20);
    const char* names[] = {"price", "priority", "x1", "x2", "x3", "s"};
    for (const char* n : names) p->data.new_variable(n, n[0] == 's' ? korex::string_type(5) : korex::kTypeFloat);
    for (int i = 1; i <= 20; ++i)
      for (int v = 1; v <= 5; ++v) p->data.put_number(v, i, i * v);
    return p;
  }();
  return *in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  korex::Interp& in = interpreter();
  // The first two bytes choose the declaration; the rest is the line.
  uint8_t a = data[0], b = data[1];
  korex::SyntaxDeclaration& d = in.decl;
  d = korex::SyntaxDeclaration{};
  d.varlist = korex::Allow(a % 3);
  d.new_variables = (a >> 2) & 1;
  d.varlist_or_range = (a >> 3) & 1;
  d.in = korex::SyntaxDeclaration::InRule((a >> 4) % 4);
  d.if_rule = korex::SyntaxDeclaration::IfRule((a >> 6) % 3);
  d.exp = korex::Allow(b % 3);
  d.exp_type = korex::SyntaxDeclaration::ExpType((b >> 2) % 3);
  d.using_rule = korex::SyntaxDeclaration::UsingRule((b >> 4) % 4);
  d.options = (b >> 6) & 1;
  d.skip_allowed = (b >> 7) & 1;
  d.by_allowed = true;
  std::string line(reinterpret_cast<const char*>(data + 2), size - 2);
  if (line.size() > 999) line.resize(999);
  for (char& c : line)
    if (c == '\n' || c == '\r' || c == 0) c = ' ';
  in.tok.set_line(line);
  in.pools.clear();
  int k = in.data.K;
  if (korex::standard_parse(in) == 0) {
    korex::switch_option(in, "detail", 1, 0);
    korex::string_option(in, "title", 1, 80, 10);
    double values[8];
    korex::number_list_option(in, "ylabel", 1, 8, true, values);
    korex::integer_option(in, "bin", 1, 5);
    (void)korex::check_options(in);
    if (in.parse.if_given)
      for (int i = in.parse.first; i <= in.parse.last && i <= in.data.N; ++i) korex::eval_condition(in, i);
  }
  in.data.truncate_variables(k);  // new-variable lists must not pile up
  return 0;
}
