// The expression evaluator: runs the postfix code for one observation on
// fixed stacks. It never fails: every undefined operation gives the missing
// value (numbers) or the empty string.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "korex/data/expression.h"
#include "korex/data/expression_code.h"
#include "korex/data/number_format.h"
#include "korex/data/probability.h"
#include "korex/interp/interp.h"

namespace korex {

namespace {

constexpr double kTwo31 = 2147483648.0;

// Inside expressions the missing value is the one value 2^333: every other
// double is an ordinary number (so that . > 1e300 holds), and results
// beyond the double range (overflow, infinities, undefined forms) become it.
inline bool missing(double x) { return x == kMissing; }
inline double clean(double x) { return (x <= DBL_MAX && x >= -DBL_MAX) ? x : kMissing; }
// The order of comparisons: the missing value above every number.
inline double order_key(double x) { return x == kMissing ? HUGE_VAL : x; }

// Truncation toward zero through a 32-bit integer; beyond its range the
// mathematical truncation.
inline double trunc32(double x) {
  if (x > -kTwo31 && x < kTwo31) return double(int32_t(x));
  return std::trunc(x);
}

double power(double a, double b) {
  if (missing(a) || missing(b)) return kMissing;
  if (a == 0) return b > 0 ? 0 : kMissing;
  if (b == 0) return 1;
  if (b == 1) return a;
  if (b == 2) return clean(a * a);
  if (b == 3) return clean(a * a * a);
  if (a < 0) return kMissing;
  return clean(std::exp(b * std::log(a)));
}

double modulus(double x, double y) {
  if (missing(x) || missing(y) || y == 0) return kMissing;
  double q = x / y;
  if (q > -kTwo31 && q < kTwo31) return clean(x - y * double(int32_t(q)));
  return std::fmod(x, y);
}

double autocode(double x, double n, double x0, double x1) {
  if (missing(x) || missing(x1) || missing(n) || n <= 0 || n >= 1000 || !(x0 < x1)) return kMissing;
  double step = (x1 - x0) / n;
  int cuts = int(n) - 1;
  for (int j = 1; j <= cuts; ++j) {
    double cut = x0 + j * step;
    if (cut >= x) return cut;
  }
  return x1;
}

struct Range {
  int group_first, group_last;  // the by-group: _n, _N, subscripts
  int first, last;              // the processing range: group(), sum()
};

Range ranges(const Interp& in) {
  Range r;
  if (in.by_state != 0) {
    r.group_first = in.by_first;
    r.group_last = in.by_last;
  } else {
    r.group_first = 1;
    r.group_last = in.data.N;
  }
  if (in.parse.last >= in.parse.first) {
    r.first = in.parse.first;
    r.last = in.parse.last;
  } else {
    r.first = 1;
    r.last = in.data.N;
  }
  return r;
}

// The observation a subscript names, or 0 when it is outside the by-group
// or the data.
int subscript_observation(const Range& r, int n_obs, double index) {
  if (missing(index)) return 0;
  double k = std::trunc(index);
  if (!(k >= 1 && k <= double(r.group_last - r.group_first + 1))) return 0;
  int obs = r.group_first + int(k) - 1;
  return obs >= 1 && obs <= n_obs ? obs : 0;
}

struct Stacks {
  double num[kMaxStackedValues + 1];
  char str[kMaxStackedStrings + 1][kMaxString + 1];
  int len[kMaxStackedStrings + 1];
};

void set_string(Stacks& s, int slot, const char* text, size_t n) {
  if (n > size_t(kMaxString)) n = size_t(kMaxString);
  std::memmove(s.str[slot], text, n);
  s.str[slot][n] = '\0';
  s.len[slot] = int(n);
}

// Reads a string cell into a slot (the cell copy may be up to 80 bytes).
void load_string(const DataSet& data, int v, int obs, Stacks& s, int slot) {
  char buf[kMaxStringWidth + 1];
  data.get_string(v, obs, buf);
  set_string(s, slot, buf, strnlen(buf, sizeof buf - 1));
}

int substr_start(int length, double n1) {
  if (missing(n1)) return 0;
  double k = std::trunc(n1);
  if (k < 0) {
    k = length + k + 1;
    if (k < 1) k = 1;
  }
  if (k == 0 || k > length) return 0;
  return int(k);
}

// Runs the code; leaves the result on top of the stack of its type.
void run(Interp& in, CompiledExpression& e, int obs, Stacks& s, int& nsp, int& ssp) {
  const DataSet& data = in.data;
  const Range r = ranges(in);
  const bool obs_ok = obs >= 1 && obs <= data.N;
  const ExpressionPools& pools = in.pools;
  double* st = s.num;  // st[nsp-1] is the top
  nsp = 0;
  ssp = 0;
  const uint8_t* code = e.code;
  const int n = e.code_length;
  for (int pc = 0; pc < n;) {
    const uint8_t op = code[pc++];
    const int arg = has_operand(op) ? code[pc++] : 0;
    switch (op) {
      case kOpNumber:
        st[nsp++] = arg < pools.constant_count ? pools.constants[arg] : kMissing;
        break;
      case kOpString: {
        const char* text = arg < pools.string_bytes ? pools.strings + arg : "";
        set_string(s, ssp++, text, strnlen(text, size_t(kStringPoolBytes - arg)));
        break;
      }
      case kOpVariable:
        st[nsp++] = (obs_ok && arg <= data.K) ? clean(data.get_number(arg, obs)) : kMissing;
        break;
      case kOpStringVariable:
        if (obs_ok && arg <= data.K)
          load_string(data, arg, obs, s, ssp++);
        else
          set_string(s, ssp++, "", 0);
        break;
      case kOpSubscript: {
        int o = arg <= data.K ? subscript_observation(r, data.N, st[nsp - 1]) : 0;
        st[nsp - 1] = o != 0 ? clean(data.get_number(arg, o)) : kMissing;
        break;
      }
      case kOpStringSubscript: {
        int o = arg <= data.K ? subscript_observation(r, data.N, st[--nsp]) : 0;
        if (o != 0)
          load_string(data, arg, o, s, ssp++);
        else
          set_string(s, ssp++, "", 0);
        break;
      }
      case kOpMax:
      case kOpMin: {
        // The first argument is on top; ties keep the first.
        double best = kMissing;
        bool found = false;
        for (int i = 0; i < arg; ++i) {
          double x = st[nsp - 1 - i];
          if (missing(x)) continue;
          if (!found || (op == kOpMax ? x > best : x < best)) best = x;
          found = true;
        }
        nsp -= arg;
        st[nsp++] = best;
        break;
      }
      case kOpRecode: {
        double x = st[nsp - 1];
        double result = kMissing;
        if (!missing(x)) {
          result = st[nsp - arg];  // the last argument
          for (int i = 1; i < arg; ++i) {
            double cut = st[nsp - 1 - i];
            if (x <= cut) {
              result = cut;
              break;
            }
          }
        }
        nsp -= arg;
        st[nsp++] = result;
        break;
      }
      case kOpSum: {
        double x = st[nsp - 1];
        double& acc = e.sums[arg >= 1 && arg <= kMaxSums ? arg - 1 : 0];
        if (!missing(x)) acc = clean(acc + x);
        st[nsp - 1] = acc;
        break;
      }
      case kOpCoefficient:
        break;
      case kOpObsInGroup:
        st[nsp++] = obs - r.group_first + 1;
        break;
      case kOpGroupSize:
        st[nsp++] = r.group_last - r.group_first + 1;
        break;
      case kOpOne:
        st[nsp++] = 1;
        break;
      case kOpCapturedRc:
        st[nsp++] = in.captured_rc;
        break;

#define BINARY(expr)               \
  {                                \
    double b = st[--nsp];          \
    double a = st[nsp - 1];        \
    st[nsp - 1] = (expr);          \
  }                                \
  break;
      case kOpOr: BINARY((a != 0 || b != 0) ? 1 : 0)
      case kOpAnd: BINARY((a != 0 && b != 0) ? 1 : 0)
      case kOpEq: BINARY(a == b ? 1 : 0)
      case kOpGe: BINARY(order_key(a) >= order_key(b) ? 1 : 0)
      case kOpLe: BINARY(order_key(a) <= order_key(b) ? 1 : 0)
      case kOpLt: BINARY(order_key(a) < order_key(b) ? 1 : 0)
      case kOpGt: BINARY(order_key(a) > order_key(b) ? 1 : 0)
      case kOpNe: BINARY(a != b ? 1 : 0)
      case kOpAdd: BINARY((missing(a) || missing(b)) ? kMissing : clean(a + b))
      case kOpSub: BINARY((missing(a) || missing(b)) ? kMissing : clean(a - b))
      case kOpMul: BINARY((missing(a) || missing(b)) ? kMissing : clean(a * b))
      case kOpDiv: BINARY((missing(a) || missing(b) || b == 0) ? kMissing : clean(a / b))
      case kOpPow: BINARY(power(a, b))
      case kOpMod: BINARY(modulus(b, a))  // mod(x, y): x on top, y below
#undef BINARY

#define STRING_COMPARE(test)                                                     \
  {                                                                              \
    ssp -= 2;                                                                    \
    int c = std::strcmp(s.str[ssp], s.str[ssp + 1]);                             \
    st[nsp++] = (test) ? 1 : 0;                                                  \
  }                                                                              \
  break;
      case kOpStrEq: STRING_COMPARE(c == 0)
      case kOpStrGe: STRING_COMPARE(c >= 0)
      case kOpStrLe: STRING_COMPARE(c <= 0)
      case kOpStrLt: STRING_COMPARE(c < 0)
      case kOpStrGt: STRING_COMPARE(c > 0)
      case kOpStrNe: STRING_COMPARE(c != 0)
#undef STRING_COMPARE
      case kOpConcat: {
        --ssp;
        int a = ssp - 1;
        int room = kMaxString - s.len[a];
        int add = s.len[ssp] < room ? s.len[ssp] : room;
        std::memcpy(s.str[a] + s.len[a], s.str[ssp], size_t(add));
        s.len[a] += add;
        s.str[a][s.len[a]] = '\0';
        break;
      }

#define UNARY(expr)                \
  {                                \
    double x = st[nsp - 1];        \
    st[nsp - 1] = (expr);          \
  }                                \
  break;
      case kOpNeg: UNARY(missing(x) ? kMissing : -x)
      case kOpNot: UNARY(x == 0 ? 1 : 0)
      case kOpAbs: UNARY(missing(x) ? kMissing : std::fabs(x))
      case kOpSqrt: UNARY((missing(x) || x < 0) ? kMissing : std::sqrt(x))
      case kOpLog: UNARY((missing(x) || x <= 0) ? kMissing : std::log(x))
      case kOpExp: UNARY(missing(x) || x > 710 ? kMissing : x < -709 ? 0 : clean(std::exp(x)))
      case kOpSin: UNARY(missing(x) ? kMissing : std::sin(x))
      case kOpCos: UNARY(missing(x) ? kMissing : std::cos(x))
      case kOpAtan: UNARY(missing(x) ? kMissing : std::atan(x))
      case kOpInt: UNARY(missing(x) ? kMissing : trunc32(x))
      case kOpFloat: UNARY(missing(x) ? kMissing : clean(double(float(x))))
      case kOpSign: UNARY(missing(x) ? kMissing : x > 0 ? 1 : x < 0 ? -1 : 0)
      case kOpNormprob: UNARY(normprob(x))
      case kOpInvnorm: UNARY(invnorm(x))
      case kOpResult: UNARY(missing(x) ? kMissing
                            : (std::trunc(x) >= 0 && std::trunc(x) < kResultEntries) ? in.result_table[int(x)]
                                                                                        : kMissing)
      case kOpGroup:
        UNARY((missing(x) || x <= 0) ? kMissing
              : clean(1 + std::trunc((obs - r.first) * x / double(r.last - r.first + 1))))
#undef UNARY

      case kOpCond: {
        double c = st[nsp - 1], a = st[nsp - 2], b = st[nsp - 3];
        nsp -= 3;
        st[nsp++] = c != 0 ? a : b;
        break;
      }
      case kOpAutocode: {
        double x = st[nsp - 1], k = st[nsp - 2], x0 = st[nsp - 3], x1 = st[nsp - 4];
        nsp -= 4;
        st[nsp++] = autocode(x, k, x0, x1);
        break;
      }
      case kOpUniform:
        st[nsp++] = in.rng.next();
        break;
      case kOpChiprob: {
        double df = st[nsp - 1], x = st[nsp - 2];
        nsp -= 2;
        st[nsp++] = chiprob(df, x);
        break;
      }
      case kOpTprob: {
        double df = st[nsp - 1], t = st[nsp - 2];
        nsp -= 2;
        st[nsp++] = tprob(df, t);
        break;
      }
      case kOpFprob: {
        double d1 = st[nsp - 1], d2 = st[nsp - 2], f = st[nsp - 3];
        nsp -= 3;
        st[nsp++] = fprob(d1, d2, f);
        break;
      }
      case kOpLength:
        st[nsp++] = s.len[--ssp];
        break;
      case kOpReal: {
        double v = kMissing;
        --ssp;
        if (!read_expression_number(std::string_view(s.str[ssp], size_t(s.len[ssp])), &v)) v = kMissing;
        st[nsp++] = v;
        break;
      }
      case kOpIndex: {
        // index(s1, s2): s1 on top.
        ssp -= 2;
        const char* s1 = s.str[ssp + 1];
        const char* s2 = s.str[ssp];
        double pos = 0;
        if (s.len[ssp] == 0) {
          pos = s.len[ssp + 1] > 0 ? 1 : 0;
        } else {
          const char* hit = std::strstr(s1, s2);
          pos = hit != nullptr ? double(hit - s1 + 1) : 0;
        }
        st[nsp++] = pos;
        break;
      }
      case kOpStringOf: {
        char buf[128];
        static const DisplayFormat kStringFormat{9, 0, 'g'};
        size_t len = format_number(kStringFormat, st[--nsp], buf, sizeof buf);
        if (len >= sizeof buf) len = sizeof buf - 1;
        size_t b = 0;
        while (b < len && buf[b] == ' ') ++b;
        set_string(s, ssp++, buf + b, len - b);
        break;
      }
      case kOpSubstr: {
        double n1 = st[nsp - 1], n2 = st[nsp - 2];
        nsp -= 2;
        int slot = ssp - 1;
        int length = s.len[slot];
        int start = substr_start(length, n1);
        double count = missing(n2) ? double(length) : std::trunc(n2);
        if (count > kMaxString + 1) count = kMaxString + 1;
        if (start == 0 || count < 1) {
          set_string(s, slot, "", 0);
        } else {
          int available = length - start + 1;
          int take = count < available ? int(count) : available;
          set_string(s, slot, s.str[slot] + start - 1, size_t(take));
        }
        break;
      }
      case kOpLower:
      case kOpUpper: {
        char* p = s.str[ssp - 1];
        for (int i = 0; i < s.len[ssp - 1]; ++i) {
          if (op == kOpLower && p[i] >= 'A' && p[i] <= 'Z') p[i] = char(p[i] - 'A' + 'a');
          if (op == kOpUpper && p[i] >= 'a' && p[i] <= 'z') p[i] = char(p[i] - 'a' + 'A');
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

double eval_number(Interp& in, CompiledExpression& expr, int obs) {
  if (expr.code_length == 0 || expr.type != ResultType::kNumeric) return kMissing;
  Stacks s;
  int nsp = 0, ssp = 0;
  run(in, expr, obs, s, nsp, ssp);
  return nsp > 0 ? s.num[nsp - 1] : kMissing;
}

int eval_string(Interp& in, CompiledExpression& expr, int obs, char* buf) {
  buf[0] = '\0';
  if (expr.code_length == 0 || expr.type != ResultType::kString) return 0;
  Stacks s;
  int nsp = 0, ssp = 0;
  run(in, expr, obs, s, nsp, ssp);
  if (ssp <= 0) return 0;
  std::memcpy(buf, s.str[ssp - 1], size_t(s.len[ssp - 1]) + 1);
  return s.len[ssp - 1];
}

bool eval_condition(Interp& in, int obs) {
  if (in.if_expr.empty()) return true;
  return eval_number(in, in.if_expr, obs) != 0;
}

}  // namespace korex
