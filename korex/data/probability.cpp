// Probability functions: series and continued fractions for the normal
// distribution, finite sums for chi-squared, t and F with small or even
// degrees of freedom, and the classical approximations beyond them.
#include "korex/data/probability.h"

#include <cmath>

#include "korex/data/storage_type.h"

namespace korex {

namespace {

constexpr double kSqrtTwoPi = 2.5066282746310007;
constexpr double kInvSqrtPi = 0.5641895835477563;  // 1 / sqrt(pi)
constexpr double kLogSqrtPi = 0.5723649429247001;  // ln sqrt(pi) = lgamma(1/2)
constexpr double kPi = 3.141592653589793;
constexpr int kMaxTerms = 100000;  // bound on every iteration (they converge long before)

// The missing value itself (and anything that is not a number); larger
// doubles are numbers as everywhere in expressions.
bool missing(double x) { return x == kMissing || x != x; }

// Sum of a + a^3/3 + a^5/(3*5) + ... until it no longer changes.
double normal_series(double a) {
  double term = a, sum = a, a2 = a * a;
  for (int n = 1; n < kMaxTerms; ++n) {
    term *= a2 / (2 * n + 1);
    double next = sum + term;
    if (next == sum) break;
    sum = next;
  }
  return sum;
}

// The denominator a + 1/(a + 2/(a + 3/(a + ...))) of the upper tail, by its
// even convergents: iterated until two successive ones are equal.
double tail_fraction(double a) {
  // h/k are the convergents of the continued fraction, rescaled as they grow.
  double h_prev = 1, h = a, k_prev = 0, k = 1;
  double last_even = h / k;
  for (int n = 1; n < kMaxTerms; ++n) {
    double h_next = a * h + n * h_prev;
    double k_next = a * k + n * k_prev;
    h_prev = h;
    k_prev = k;
    h = h_next;
    k = k_next;
    if (std::fabs(k) > 1e150) {
      h_prev /= k;
      h /= k;
      k_prev /= k;
      k = 1;
    }
    if (n % 2 == 0) {
      double even = h / k;
      if (even == last_even) break;
      last_even = even;
    }
  }
  return h / k;
}

double density(double a) { return std::exp(-a * a / 2) / kSqrtTwoPi; }

// Upper tail Q(a) for a > 0 to full relative precision.
double upper_tail(double a) {
  if (a * a < 3.8) return 0.5 - density(a) * normal_series(a);
  return density(a) / tail_fraction(a);
}

int whole(double df) { return df >= 2147483647.0 ? 2147483647 : int(df); }

}  // namespace

double normprob(double z) {
  if (missing(z)) return kMissing;
  if (z == 0) return 0.5;
  double a = std::fabs(z);
  double phi = density(a);
  if (z > 0 && 1 - phi / a == 1) return 1;
  if (z < 0 && phi / a == 0) return 0;
  if ((z > 0 && a <= 3.5) || (z < 0 && a <= 2.32)) {
    double s = phi * normal_series(a);
    return z > 0 ? 0.5 + s : 0.5 - s;
  }
  double q = phi / tail_fraction(a);
  return z > 0 ? 1 - q : q;
}

double invnorm(double p) {
  if (missing(p) || p <= 0 || p >= 1) return kMissing;
  double q = p < 0.5 ? p : 1 - p;
  if (q == 0.5) return 0;
  double t = std::sqrt(-2 * std::log(q));
  double x = t - (2.515517 + 0.802853 * t + 0.010328 * t * t) /
                     (1 + 1.432788 * t + 0.189269 * t * t + 0.001308 * t * t * t);
  // Third-order corrections by the inverse series
  //   h = u/f1 - f2 u^2/(2 f1^3) + (3 f2^2 - f1 f3) u^3/(6 f1^5)
  // of the equation f(x) = target. Near the centre f is Phi(x) - 1/2 (the
  // series, exact there); in the tail it is ln Q(x), whose derivatives with
  // r = phi/Q are -r, -r(r-x), -r((r-x)^2 + r(r-x) - 1). The starting value is
  // good to 5e-4, so that one step brings it to about 1e-14.
  {
    double u, f1, f2, f3;
    if (x * x < 3.8) {
      double phi = density(x);
      u = (0.5 - q) - phi * normal_series(x);
      f1 = phi;
      f2 = -x * phi;
      f3 = (x * x - 1) * phi;
    } else {
      double Q = upper_tail(x);
      double r = density(x) / Q;
      u = std::log(q) - std::log(Q);
      f1 = -r;
      f2 = -r * (r - x);
      f3 = -r * ((r - x) * (r - x) + r * (r - x) - 1);
    }
    x += u / f1 - f2 * u * u / (2 * f1 * f1 * f1) + (3 * f2 * f2 - f1 * f3) * u * u * u / (6 * f1 * f1 * f1 * f1 * f1);
  }
  if (x < 0) x = 0;
  return p < 0.5 ? -x : x;
}

double chiprob(double df_in, double x) {
  if (missing(df_in) || missing(x)) return kMissing;
  double dft = std::trunc(df_in);
  if (dft < 1 || x < 0) return kMissing;
  if (x == 0) return 1;
  if (dft > 100) {
    double z = (std::cbrt(x / dft) - 1 + 2 / (9 * dft)) * std::sqrt(4.5 * dft);
    return normprob(-z);
  }
  int df = int(dft);
  double a = x / 2;
  bool even = df % 2 == 0;
  double y = (even || df > 2) ? std::exp(-a) : 0;
  double s = even ? y : 2 * normprob(-std::sqrt(x));
  if (df <= 2) return s;
  double limit = (df - 1) / 2.0;
  if (a <= 709) {
    double e = even ? 1 : kInvSqrtPi / std::sqrt(a);
    double c = 0;
    for (double z = even ? 1 : 0.5; z <= limit; z += 1) {
      e = e * a / z;
      c += e;
    }
    return c * y + s;
  }
  // exp(-a) underflows: the terms in logarithms.
  double e = even ? 0 : kLogSqrtPi;
  double la = std::log(a);
  for (double z = even ? 1 : 0.5; z <= limit; z += 1) {
    e += std::log(z);
    s += std::exp(z * la - a - e);
  }
  return s;
}

double tprob(double df_in, double t) {
  if (missing(df_in) || missing(t)) return kMissing;
  double dft = std::trunc(df_in);
  if (dft < 1) return kMissing;
  if (t == 0) return 1;
  double a = std::fabs(t);
  double p;
  if (dft < 30) {
    int df = int(dft);
    double u = a / std::sqrt(dft);
    double c = 1 / std::sqrt(1 + u * u);
    double s = u * c;
    int m = (df - 1) / 2;
    double sum, term, power;
    int k;
    if (df % 2 == 0) {
      sum = s;
      term = s / 2;
      power = c * c;
      k = 1;
    } else {
      sum = 2 / kPi * std::atan(u);
      term = 2 / kPi * s;
      power = c;
      k = 0;
    }
    for (int i = 0; i < m; ++i) {
      sum += term * power;
      power *= c * c;
      k += 2;
      term = term * k / (k + 1);
    }
    p = 1 - sum;
  } else {
    p = 2 * normprob(-a);
    if (dft < 1000000) {
      double z = a * a, w = 0.25 / dft;
      double P1 = ((((((15 * z - 375) * z + 2225) * z - 2141) * z - 939) * z - 213) * z - 915) * z + 945;
      double P2 = ((((z - 11) * z + 14) * z + 6) * z - 3) * z - 15;
      double P3 = ((((((((3 * z - 133) * z + 17640) * z - 7516) * z + 5994) * z + 2490) * z + 1140) * z + 180) * z +
                   5355) * z + 17955;
      double S = ((P3 * w + P1) * w / 60 + P2) * w;
      double T = ((3 * z - 7) * z - 5) * z;
      double U = 1 + z + w * (S + T - 3) / 6;
      p += std::exp(-z / 2) * U * w * a * 0.7978845608;
    }
  }
  return p < 0 ? 0 : p;
}

double fprob(double df1_in, double df2_in, double f) {
  if (missing(df1_in) || missing(df2_in) || missing(f)) return kMissing;
  double d1 = std::trunc(df1_in), d2 = std::trunc(df2_in);
  if (d1 < 1 || d2 < 1 || f < 0) return kMissing;
  if (f == 0) return 1;
  double x = d2 / (d1 * f + d2);
  int n1 = whole(d1), n2 = whole(d2);
  double p;
  if (n1 % 2 == 0 && n1 <= 500) {
    double y = 1 - x, s = d1 + d2 - 2, sum = 0;
    for (int k = n1 - 2; k > 1; k -= 2) {
      s -= 2;
      sum = (sum + 1) * y * s / k;
    }
    p = (sum + 1) * std::pow(x, d2 / 2);
  } else if (n2 % 2 == 0 && n2 <= 500) {
    double s = d1 + d2 - 2, sum = 0;
    for (int k = n2 - 2; k > 1; k -= 2) {
      s -= 2;
      sum = (sum + 1) * x * s / k;
    }
    p = 1 - (sum + 1) * std::pow(1 - x, d1 / 2);
  } else if (d1 + d2 <= 500) {
    // Both odd: Q = 1 - A(t|n2) + beta(n1, n2) with theta = atan(sqrt(n1 F / n2)).
    double theta = std::atan(std::sqrt(d1 * f / d2));
    double sn = std::sin(theta), cs = std::cos(theta);
    double A = theta;
    if (n2 > 1) {
      // cos + 2/3 cos^3 + (2*4)/(3*5) cos^5 + ... up to cos^(n2-2)
      double term = cs, series = cs;
      for (int j = 3; j <= n2 - 2; j += 2) {
        term *= cs * cs * (j - 1) / j;
        series += term;
      }
      A += sn * series;
    }
    A *= 2 / kPi;
    double beta = 0;
    if (n1 > 1) {
      // (2/pi) (2*4*...*(n2-1))/(1*3*...*(n2-2)) sin cos^n2 times
      // 1 + (n2+1)/3 sin^2 + (n2+1)(n2+3)/(3*5) sin^4 + ... up to sin^(n1-3)
      double coefficient = 2 / kPi;
      for (int j = 2; j <= n2 - 1; j += 2) coefficient *= double(j) / (j - 1);
      double term = 1, series = 1;
      for (int j = 3; j <= n1 - 2; j += 2) {
        term *= sn * sn * (n2 + j - 2) / j;
        series += term;
      }
      beta = coefficient * sn * std::pow(cs, d2) * series;
    }
    p = 1 - A + beta;
  } else {
    double c1 = 2 / (9 * d1), c2 = 2 / (9 * d2);
    double f3 = std::cbrt(f);
    double z = ((1 - c2) * f3 - (1 - c1)) / std::sqrt(c2 * f3 * f3 + c1);
    p = normprob(-z);
  }
  return p < 0 ? 0 : p;
}

}  // namespace korex
