// The expression evaluator: runs the postfix code for one observation on
// fixed stacks. It never fails: every undefined operation gives the missing
// value (numbers) or the empty string.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
constexpr uint64_t kMissingBits = std::bit_cast<uint64_t>(kMissing);
constexpr uint64_t kExponentBits = 0x7ff0000000000000u;
inline bool missing(double x) { return std::bit_cast<uint64_t>(x) == kMissingBits; }
inline double clean(double x) { return (std::bit_cast<uint64_t>(x) & kExponentBits) != kExponentBits ? x : kMissing; }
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
  if (missing(x) || missing(x1) || missing(n) || n <= 0 || n >= 1000 || order_key(x0) >= order_key(x1))
    return kMissing;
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

// The evaluation stacks. Numbers are vectors of up to kChunk observations
// (a block of consecutive observations is evaluated op by op); strings are
// only ever evaluated one observation at a time.
constexpr int kChunk = 64;
constexpr int kCachedVariables = 8;
template <int Width>
struct Stacks {
  double num[kMaxStackedValues + 1][Width];
  double cache[kCachedVariables][Width];
  char str[kMaxStackedStrings + 1][kMaxString + 1];
  int len[kMaxStackedStrings + 1];
};

template <int Width>
void set_string(Stacks<Width>& s, int slot, const char* text, size_t n) {
  if (n > size_t(kMaxString)) n = size_t(kMaxString);
  std::memmove(s.str[slot], text, n);
  s.str[slot][n] = '\0';
  s.len[slot] = int(n);
}

// Reads a string cell into a slot (the cell copy may be up to 80 bytes).
template <int Width>
void load_string(const DataSet& data, int v, int obs, Stacks<Width>& s, int slot) {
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

// The arithmetic without branches (so that blocks of observations run
// straight through as vector code): the result is missing when an operand
// is missing or when it is no finite number (overflow; division by 0 gives
// an infinity or, for 0/0, not a number). The tests are comparisons of
// doubles, which vectorise: only 2^333 itself equals the missing value, and
// |r| <= DBL_MAX fails exactly for infinities and NaNs.
inline bool finite(double x) { return std::fabs(x) <= DBL_MAX; }
inline double pick(bool is_missing, double x) { return is_missing ? kMissing : x; }
inline double op_add(double a, double b) {
  double r = a + b;
  return pick((a == kMissing) | (b == kMissing) | !finite(r), r);
}
inline double op_sub(double a, double b) {
  double r = a - b;
  return pick((a == kMissing) | (b == kMissing) | !finite(r), r);
}
inline double op_mul(double a, double b) {
  double r = a * b;
  return pick((a == kMissing) | (b == kMissing) | !finite(r), r);
}
inline double op_div(double a, double b) {
  double r = a / b;
  return pick((a == kMissing) | (b == kMissing) | !finite(r), r);
}
inline double op_sqrt(double x) {
  bool m = (x == kMissing) | (x < 0);
  return pick(m, std::sqrt(m ? 0 : x));
}
// Square roots of a block. The hardware root of the vector unit is the one
// the scalar code uses (both are correctly rounded); the scalar code's test
// for a negative operand would keep the compiler from using it.
void sqrt_block(double* x, int n) {
  int j = 0;
#if defined(__SSE2__)
  const __m128d m = _mm_set1_pd(kMissing), zero = _mm_setzero_pd();
  for (; j + 2 <= n; j += 2) {
    const __m128d v = _mm_loadu_pd(x + j);
    const __m128d bad = _mm_or_pd(_mm_cmpeq_pd(v, m), _mm_cmplt_pd(v, zero));
    const __m128d r = _mm_sqrt_pd(_mm_andnot_pd(bad, v));
    _mm_storeu_pd(x + j, _mm_or_pd(_mm_and_pd(bad, m), _mm_andnot_pd(bad, r)));
  }
#endif
  for (; j < n; ++j) x[j] = op_sqrt(x[j]);
}

// A block raised to one exponent b (a constant, so every observation takes
// the same branch of power()): the cases of power() with the tests of b
// taken once. Bit for bit what power(a[j], b) gives.
void power_by_constant(double* a, int n, double b) {
  if (missing(b)) {
    for (int j = 0; j < n; ++j) a[j] = kMissing;
  } else if (b == 0) {
    for (int j = 0; j < n; ++j) a[j] = ((a[j] == kMissing) | (a[j] == 0)) ? kMissing : 1;
  } else if (b == 1) {
    for (int j = 0; j < n; ++j) a[j] = a[j] == kMissing ? kMissing : a[j] == 0 ? 0 : a[j];
  } else if (b == 2) {
    // 0 * 0 is +0, which is what power gives for a zero base.
    for (int j = 0; j < n; ++j) {
      double x = a[j], r = x * x;
      a[j] = pick((x == kMissing) | !finite(r), r);
    }
  } else if (b == 3) {
    for (int j = 0; j < n; ++j) {
      double x = a[j], r = x * x * x;
      a[j] = x == 0 ? 0 : pick((x == kMissing) | !finite(r), r);
    }
  } else {
    const double at_zero = b > 0 ? 0 : kMissing;
    for (int j = 0; j < n; ++j) {
      double x = a[j];
      a[j] = missing(x) ? kMissing : x == 0 ? at_zero : x < 0 ? kMissing : clean(std::exp(b * std::log(x)));
    }
  }
}
inline double op_result(const Interp& in, double x) {
  if (missing(x)) return kMissing;
  double k = std::trunc(x);
  return (k >= 0 && k < kResultEntries) ? in.result_table[int(k)] : kMissing;
}
inline double op_group(const Range& r, int obs, double x) {
  if (missing(x) || x <= 0) return kMissing;
  return clean(1 + std::trunc((obs - r.first) * x / double(r.last - r.first + 1)));
}

// Runs the code for observations obs .. obs+n-1 (n >= 1; n == 1 whenever the
// code has string items or subscripts). Leaves the result on top of the
// stack of its type: the number in num[nsp-1][0..n), the string in str[ssp-1].
// A width of 1 makes n the constant 1, so that the loops vanish from the
// code that evaluates one observation.
template <int Width>
void run(Interp& in, CompiledExpression& e, const int obs, const int block, Stacks<Width>& s, int& nsp_out,
         int& ssp_out) {
  const int n = Width == 1 ? 1 : block;
  const DataSet& data = in.data;
  const Range r = ranges(in);
  const ExpressionPools& pools = in.pools;
  auto st = s.num;  // st[nsp-1] is the top
  auto cache = s.cache;
  int nsp = 0, ssp = 0;
  const uint8_t* code = e.code;
  const int length = e.code_length;
  // A variable read twice in the code is read from the data once.
  int cached = 0;
  int cached_var[kCachedVariables];
  auto repeated = [&](int v) {
    if constexpr (Width == 1) {
      return false;
    } else {
      int seen = 0;
      for (int pc = 0; pc < length; pc += has_operand(code[pc]) ? 2 : 1)
        seen += code[pc] == kOpVariable && code[pc + 1] == v;
      return seen > 1;
    }
  };

#define TOP st[nsp - 1]
#define EACH for (int j = 0; j < n; ++j)
#define BINARY(expr)                    \
  {                                     \
    --nsp;                              \
    double* A = st[nsp - 1];            \
    const double* B = st[nsp];          \
    EACH {                              \
      double a = A[j], b = B[j];        \
      A[j] = (expr);                    \
    }                                   \
  }                                     \
  break;
#define UNARY(expr)                     \
  {                                     \
    double* X = TOP;                    \
    EACH {                              \
      double x = X[j];                  \
      X[j] = (expr);                    \
    }                                   \
  }                                     \
  break;

  for (int pc = 0; pc < length;) {
    const uint8_t op = code[pc++];
    const int arg = has_operand(op) ? code[pc++] : 0;
    switch (op) {
      case kOpNumber: {
        double c = arg < pools.constant_count ? pools.constants[arg] : kMissing;
        double* X = st[nsp++];
        EACH X[j] = c;
        break;
      }
      case kOpString: {
        const char* text = arg < pools.string_bytes ? pools.strings + arg : "";
        set_string(s, ssp++, text, strnlen(text, size_t(kStringPoolBytes - arg)));
        break;
      }
      case kOpVariable: {
        double* X = st[nsp++];
        int c = 0;
        while (c < cached && cached_var[c] != arg) ++c;
        if (c < cached) {
          std::memcpy(X, cache[c], sizeof X[0] * size_t(n));
          break;
        }
        const bool known = arg >= 1 && arg <= data.K;
        if constexpr (Width == 1) {
          X[0] = (known && obs >= 1 && obs <= data.N) ? clean(data.get_number(arg, obs)) : kMissing;
        } else {
          // The observations of the block inside the data in one column read.
          int lo = obs < 1 ? 1 : obs, hi = obs + n - 1 > data.N ? data.N : obs + n - 1;
          if (!known || lo > hi) {
            EACH X[j] = kMissing;
          } else {
            for (int j = 0; j < lo - obs; ++j) X[j] = kMissing;
            for (int j = hi - obs + 1; j < n; ++j) X[j] = kMissing;
            double* Y = X + (lo - obs);
            const int m = hi - lo + 1;
            data.get_numbers(arg, lo, m, Y);
            for (int j = 0; j < m; ++j) Y[j] = finite(Y[j]) ? Y[j] : kMissing;
          }
        }
        if (repeated(arg) && cached < kCachedVariables) {
          cached_var[cached] = arg;
          std::memcpy(cache[cached++], X, sizeof X[0] * size_t(n));
        }
        break;
      }
      case kOpStringVariable:
        if (arg >= 1 && arg <= data.K && obs >= 1 && obs <= data.N)
          load_string(data, arg, obs, s, ssp++);
        else
          set_string(s, ssp++, "", 0);
        break;
      case kOpSubscript: {
        int o = arg >= 1 && arg <= data.K ? subscript_observation(r, data.N, TOP[0]) : 0;
        TOP[0] = o != 0 ? clean(data.get_number(arg, o)) : kMissing;
        break;
      }
      case kOpStringSubscript: {
        int o = arg >= 1 && arg <= data.K ? subscript_observation(r, data.N, st[--nsp][0]) : 0;
        if (o != 0)
          load_string(data, arg, o, s, ssp++);
        else
          set_string(s, ssp++, "", 0);
        break;
      }
      case kOpMax:
      case kOpMin: {
        // The first argument is on top; ties keep the first.
        EACH {
          double best = kMissing;
          bool found = false;
          for (int i = 0; i < arg; ++i) {
            double x = st[nsp - 1 - i][j];
            if (missing(x)) continue;
            if (!found || (op == kOpMax ? x > best : x < best)) best = x;
            found = true;
          }
          st[nsp - arg][j] = best;
        }
        nsp -= arg - 1;
        break;
      }
      case kOpRecode: {
        EACH {
          double x = st[nsp - 1][j];
          double result = kMissing;
          if (!missing(x)) {
            result = st[nsp - arg][j];  // the last argument
            for (int i = 1; i < arg; ++i) {
              double cut = st[nsp - 1 - i][j];
              if (order_key(x) <= order_key(cut)) {
                result = cut;
                break;
              }
            }
          }
          st[nsp - arg][j] = result;
        }
        nsp -= arg - 1;
        break;
      }
      case kOpSum: {
        double& acc = e.sums[arg >= 1 && arg <= kMaxSums ? arg - 1 : 0];
        double* X = TOP;
        EACH {
          if (!missing(X[j])) acc = op_add(acc, X[j]);  // an overflowed sum stays missing
          X[j] = acc;
        }
        break;
      }
      case kOpCoefficient:
        break;
      case kOpObsInGroup: {
        double* X = st[nsp++];
        EACH X[j] = obs + j - r.group_first + 1;
        break;
      }
      case kOpGroupSize: {
        double* X = st[nsp++];
        EACH X[j] = r.group_last - r.group_first + 1;
        break;
      }
      case kOpOne: {
        double* X = st[nsp++];
        EACH X[j] = 1;
        break;
      }
      case kOpCapturedRc: {
        double* X = st[nsp++];
        EACH X[j] = in.captured_rc;
        break;
      }
      case kOpUniform: {
        double* X = st[nsp++];
        EACH X[j] = in.rng.next();
        break;
      }

      case kOpOr: BINARY(((a != 0) | (b != 0)) ? 1 : 0)
      case kOpAnd: BINARY(((a != 0) & (b != 0)) ? 1 : 0)
      case kOpEq: BINARY(a == b ? 1 : 0)
      case kOpGe: BINARY(order_key(a) >= order_key(b) ? 1 : 0)
      case kOpLe: BINARY(order_key(a) <= order_key(b) ? 1 : 0)
      case kOpLt: BINARY(order_key(a) < order_key(b) ? 1 : 0)
      case kOpGt: BINARY(order_key(a) > order_key(b) ? 1 : 0)
      case kOpNe: BINARY(a != b ? 1 : 0)
      case kOpAdd: BINARY(op_add(a, b))
      case kOpSub: BINARY(op_sub(a, b))
      case kOpMul: BINARY(op_mul(a, b))
      case kOpDiv: BINARY(op_div(a, b))
      case kOpPow: {
        --nsp;
        double* A = st[nsp - 1];
        const double* B = st[nsp];
        if constexpr (Width == 1) {
          A[0] = power(A[0], B[0]);
        } else {
          // A constant exponent (the usual case) takes its branch once.
          const uint64_t b0 = std::bit_cast<uint64_t>(B[0]);
          bool same = true;
          for (int j = 1; j < n; ++j) same &= std::bit_cast<uint64_t>(B[j]) == b0;
          if (same) {
            power_by_constant(A, n, B[0]);
          } else {
            EACH A[j] = power(A[j], B[j]);
          }
        }
        break;
      }
      case kOpMod: BINARY(modulus(b, a))  // mod(x, y): x on top, y below
      case kOpChiprob: BINARY(chiprob(b, a))  // chiprob(df, x): df on top
      case kOpTprob: BINARY(tprob(b, a))

      case kOpNeg: UNARY(pick(x == kMissing, -x))
      case kOpNot: UNARY(x == 0 ? 1 : 0)
      case kOpAbs: UNARY(x == kMissing ? kMissing : std::fabs(x))
      case kOpSqrt:
        if constexpr (Width == 1) TOP[0] = op_sqrt(TOP[0]);
        else sqrt_block(TOP, n);
        break;
      case kOpLog: UNARY((missing(x) || x <= 0) ? kMissing : std::log(x))
      case kOpExp: UNARY(missing(x) || x > 710 ? kMissing : x < -709 ? 0 : clean(std::exp(x)))
      case kOpSin: UNARY(missing(x) ? kMissing : std::sin(x))
      case kOpCos: UNARY(missing(x) ? kMissing : std::cos(x))
      case kOpAtan: UNARY(missing(x) ? kMissing : std::atan(x))
      case kOpInt: UNARY(missing(x) ? kMissing : trunc32(x))
      case kOpFloat: UNARY(missing(x) ? kMissing : clean(double(float(x))))
      case kOpSign: UNARY(x == kMissing ? kMissing : x > 0 ? 1 : x < 0 ? -1 : 0)
      case kOpNormprob: UNARY(normprob(x))
      case kOpInvnorm: UNARY(invnorm(x))
      case kOpResult: UNARY(op_result(in, x))
      case kOpGroup: UNARY(op_group(r, obs + j, x))

      case kOpCond: {
        // cond(c, a, b): c on top
        EACH {
          double c = st[nsp - 1][j], a = st[nsp - 2][j], b = st[nsp - 3][j];
          st[nsp - 3][j] = c != 0 ? a : b;
        }
        nsp -= 2;
        break;
      }
      case kOpAutocode: {
        EACH {
          double x = st[nsp - 1][j], k = st[nsp - 2][j], x0 = st[nsp - 3][j], x1 = st[nsp - 4][j];
          st[nsp - 4][j] = autocode(x, k, x0, x1);
        }
        nsp -= 3;
        break;
      }
      case kOpFprob: {
        EACH {
          double d1 = st[nsp - 1][j], d2 = st[nsp - 2][j], f = st[nsp - 3][j];
          st[nsp - 3][j] = fprob(d1, d2, f);
        }
        nsp -= 2;
        break;
      }

      // String items: one observation at a time.
      case kOpLength:
        st[nsp++][0] = s.len[--ssp];
        break;
      case kOpReal: {
        double v = kMissing;
        --ssp;
        if (!read_expression_number(std::string_view(s.str[ssp], size_t(s.len[ssp])), &v)) v = kMissing;
        st[nsp++][0] = v;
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
        st[nsp++][0] = pos;
        break;
      }
      case kOpStringOf: {
        char buf[128];
        static const DisplayFormat kStringFormat{9, 0, 'g'};
        size_t len = format_number(kStringFormat, st[--nsp][0], buf, sizeof buf);
        if (len >= sizeof buf) len = sizeof buf - 1;
        size_t b = 0;
        while (b < len && buf[b] == ' ') ++b;
        set_string(s, ssp++, buf + b, len - b);
        break;
      }
      case kOpSubstr: {
        double n1 = st[nsp - 1][0], n2 = st[nsp - 2][0];
        nsp -= 2;
        int slot = ssp - 1;
        int len = s.len[slot];
        int start = substr_start(len, n1);
        double count = missing(n2) ? double(len) : std::trunc(n2);
        if (count > kMaxString + 1) count = kMaxString + 1;
        if (start == 0 || count < 1) {
          set_string(s, slot, "", 0);
        } else {
          int available = len - start + 1;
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
#define STRING_COMPARE(test)                                 \
  {                                                          \
    ssp -= 2;                                                \
    int c = std::strcmp(s.str[ssp], s.str[ssp + 1]);         \
    st[nsp++][0] = (test) ? 1 : 0;                           \
  }                                                          \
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
      default:
        break;
    }
  }
  nsp_out = nsp;
  ssp_out = ssp;
#undef TOP
#undef EACH
#undef BINARY
#undef UNARY
}

}  // namespace

double eval_number(Interp& in, CompiledExpression& expr, int obs) {
  if (expr.code_length == 0 || expr.type != ResultType::kNumeric) return kMissing;
  Stacks<1> s;
  int nsp = 0, ssp = 0;
  run<1>(in, expr, obs, 1, s, nsp, ssp);
  return nsp > 0 ? s.num[nsp - 1][0] : kMissing;
}

bool eval_numbers(Interp& in, CompiledExpression& expr, int first, int last, double* out) {
  if (!expr.runs_in_blocks) return false;
  Stacks<kChunk> s;
  for (int obs = first; obs <= last; obs += kChunk) {
    int n = last - obs + 1 < kChunk ? last - obs + 1 : kChunk;
    int nsp = 0, ssp = 0;
    run<kChunk>(in, expr, obs, n, s, nsp, ssp);
    std::memcpy(out + (obs - first), s.num[nsp - 1], sizeof(double) * size_t(n));
  }
  return true;
}

int eval_string(Interp& in, CompiledExpression& expr, int obs, char* buf) {
  buf[0] = '\0';
  if (expr.code_length == 0 || expr.type != ResultType::kString) return 0;
  Stacks<1> s;
  int nsp = 0, ssp = 0;
  run<1>(in, expr, obs, 1, s, nsp, ssp);
  if (ssp <= 0) return 0;
  std::memcpy(buf, s.str[ssp - 1], size_t(s.len[ssp - 1]) + 1);
  return s.len[ssp - 1];
}

bool eval_condition(Interp& in, int obs) {
  if (in.if_expr.empty()) return true;
  return eval_number(in, in.if_expr, obs) != 0;
}

}  // namespace korex
