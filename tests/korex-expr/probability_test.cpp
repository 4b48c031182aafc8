// Probability functions against reference values computed with an
// independent statistics library, and their edge cases.
#include "korex/data/probability.h"

#include <gtest/gtest.h>

#include <cmath>

#include "korex/data/storage_type.h"

namespace korex {
namespace {

// Each table row names one of five probability functions by an enum value, so that a single loop
// can run rows for different functions through call. One test compares results with reference
// values under a tolerance set per row, another checks boundary arguments and missing values, and
// the last sweeps ranges of arguments for sign and for the round trip through the inverse. The
// functions take and return plain doubles, with kMissing standing for a missing argument or
// result. Nothing is kept between rows.
enum Fn { kNorm, kInv, kChi, kT, kF };

// Reads just the arguments the chosen function takes: one for kNorm and kInv, two for kChi and kT,
// three for kF. The remaining slots of a row are padding. Degrees of freedom come first, the
// statistic last.
double call(Fn f, const double* a) {
  switch (f) {
    case kNorm: return normprob(a[0]);
    case kInv: return invnorm(a[0]);
    case kChi: return chiprob(a[0], a[1]);
    case kT: return tprob(a[0], a[1]);
    case kF: return fprob(a[0], a[1], a[2]);
  }
  // Reached only if f holds a value that has no case above.
  return 0;
}

// A row holds the arguments in the order of the function's parameters, padded with zeros to three,
// and its own relative tolerance, because accuracy differs between ranges of the degrees of
// freedom.
struct Reference {
  Fn fn;
  double args[3];
  double expected;
  double relative;  // tolerance: the exact branches to double precision,
                    // the large-df approximations to what they achieve
};

TEST(Probability, MatchesReferenceValues) {
  // Neighbouring rows mark where the tolerance changes: chiprob is held to 1e-13 at 100 degrees of
  // freedom and 1e-3 at 101, tprob to 1e-13 at 29 and 1e-3 at 30. Fractional degrees of freedom
  // are truncated, so 3.9 expects the same value as 3, and 10.7 the same as 10. The t row with
  // -2.13 expects a positive probability, as tprob counts both tails.
  const Reference cases[] = {
      {kNorm, {-38, 0, 0}, 0.0, 1e-13},
      {kNorm, {-10, 0, 0}, 7.61985302416047e-24, 1e-13},
      {kNorm, {-5, 0, 0}, 2.866515718791933e-07, 1e-13},
      {kNorm, {-3.5, 0, 0}, 0.00023262907903552502, 1e-13},
      {kNorm, {-2.33, 0, 0}, 0.009903075559164245, 1e-13},
      {kNorm, {-2.32, 0, 0}, 0.01017043866871968, 1e-13},
      {kNorm, {-2, 0, 0}, 0.022750131948179195, 1e-13},
      {kNorm, {-1.96, 0, 0}, 0.024997895148220435, 1e-13},
      {kNorm, {-0.5, 0, 0}, 0.3085375387259869, 1e-13},
      {kNorm, {-1e-05, 0, 0}, 0.49999601057719606, 1e-13},
      {kNorm, {0.3, 0, 0}, 0.6179114221889526, 1e-13},
      {kNorm, {1, 0, 0}, 0.8413447460685429, 1e-13},
      {kNorm, {1.96, 0, 0}, 0.9750021048517795, 1e-13},
      {kNorm, {3.5, 0, 0}, 0.9997673709209645, 1e-13},
      {kNorm, {3.6, 0, 0}, 0.9998408914098424, 1e-13},
      {kNorm, {5, 0, 0}, 0.9999997133484281, 1e-13},
      {kNorm, {8, 0, 0}, 0.9999999999999993, 1e-13},
      {kInv, {1e-300, 0, 0}, -37.0470962993612, 1e-13},
      {kInv, {1e-20, 0, 0}, -9.262340089798409, 1e-13},
      {kInv, {1e-05, 0, 0}, -4.264890793922825, 1e-13},
      {kInv, {0.001, 0, 0}, -3.090232306167813, 1e-13},
      {kInv, {0.025, 0, 0}, -1.9599639845400545, 1e-13},
      {kInv, {0.1, 0, 0}, -1.2815515655446004, 1e-13},
      {kInv, {0.3, 0, 0}, -0.5244005127080409, 1e-13},
      {kInv, {0.5000001, 0, 0}, 2.506628273311648e-07, 1e-13},
      {kInv, {0.7, 0, 0}, 0.5244005127080407, 1e-13},
      {kInv, {0.975, 0, 0}, 1.959963984540054, 1e-13},
      {kInv, {0.999, 0, 0}, 3.090232306167813, 1e-13},
      {kInv, {0.999999999999, 0, 0}, 7.0344869100478356, 1e-13},
      {kChi, {1, 3.84, 0}, 0.05004352124870519, 1e-13},
      {kChi, {1, 0.5, 0}, 0.47950012218695337, 1e-13},
      {kChi, {2, 3, 0}, 0.22313016014842982, 1e-13},
      {kChi, {3, 7.81, 0}, 0.05010605635000589, 1e-13},
      {kChi, {4, 1, 0}, 0.9097959895689501, 1e-13},
      {kChi, {5, 11.07, 0}, 0.050009618622405425, 1e-13},
      {kChi, {10, 18.3, 0}, 0.050109061411462506, 1e-13},
      {kChi, {11, 2, 0}, 0.9984958817174162, 1e-13},
      {kChi, {50, 67.5, 0}, 0.050040651716103376, 1e-13},
      {kChi, {99, 120, 0}, 0.07424385580596692, 1e-13},
      {kChi, {100, 124.3, 0}, 0.050266398300158416, 1e-13},
      {kChi, {1, 30, 0}, 4.3204630578274955e-08, 1e-13},
      {kChi, {2, 1000, 0}, 7.124576406741474e-218, 1e-13},
      {kChi, {3.9, 7.81, 0}, 0.05010605635000589, 1e-13},
      {kChi, {101, 130, 0}, 0.027531404753532118, 1e-3},
      {kChi, {200, 230, 0}, 0.07161185852455393, 1e-3},
      {kT, {1, 1, 0}, 0.49999999999999956, 1e-13},
      {kT, {1, 12.7, 0}, 0.05002432768934415, 1e-13},
      {kT, {2, 4.3, 0}, 0.050057154117091586, 1e-13},
      {kT, {3, 3.18, 0}, 0.05009402062585418, 1e-13},
      {kT, {10, 2.228, 0}, 0.05001177181711133, 1e-13},
      {kT, {15, -2.13, 0}, 0.05013717496038911, 1e-13},
      {kT, {29, 2.045, 0}, 0.050024075922411704, 1e-13},
      {kT, {5, 0.1, 0}, 0.9242301411546604, 1e-13},
      {kT, {10.7, 2.228, 0}, 0.05001177181711133, 1e-13},
      {kT, {30, 2.042, 0}, 0.050028670656197885, 1e-3},
      {kT, {100, 1.98, 0}, 0.050451606833095394, 1e-6},
      {kT, {1000, 1.962, 0}, 0.05003952437245724, 1e-10},
      {kT, {1000000, 1.96, 0}, 0.04999606758526978, 1e-5},
      {kF, {1, 10, 4.96}, 0.050087650566468196, 1e-13},
      {kF, {2, 10, 4.1}, 0.05007754848108387, 1e-13},
      {kF, {4, 7, 3}, 0.09744998369140206, 1e-13},
      {kF, {3, 6, 4.76}, 0.04993798252187672, 1e-13},
      {kF, {1, 1, 161.4}, 0.050007348139564325, 1e-13},
      {kF, {3, 5, 5.41}, 0.04999070493003159, 1e-13},
      {kF, {5, 9, 3.48}, 0.05006167985023796, 1e-13},
      {kF, {7, 3, 8.89}, 0.04997501744061854, 1e-13},
      {kF, {1, 99, 3.94}, 0.04991780252557977, 1e-13},
      {kF, {3, 497, 2.62}, 0.05018867123117091, 1e-13},
      {kF, {2, 2, 19}, 0.05, 1e-13},
      {kF, {10, 20, 2.35}, 0.049824083872908445, 1e-13},
      {kF, {500, 3, 8.53}, 0.050016114606407834, 1e-13},
      {kF, {3, 500, 2.62}, 0.0501815037135911, 1e-13},
      {kF, {501, 501, 1.16}, 0.048512029565487336, 1e-4},
      {kF, {1001, 999, 1.1}, 0.06599779593264395, 1e-4},
  };
  for (const Reference& c : cases) {
    double got = call(c.fn, c.args);
    // The tolerance scales with the expected value, whose sign is dropped because invnorm gives
    // negative results. The added 1e-300 matters where zero is expected, as for normprob(-38),
    // whose scaled tolerance would be 0. It is far too small to loosen even the row near 7e-218.
    EXPECT_LE(std::fabs(got - c.expected), c.relative * std::fabs(c.expected) + 1e-300)
        << "fn " << c.fn << " (" << c.args[0] << ", " << c.args[1] << ", " << c.args[2] << ") gave " << got;
  }
}

TEST(Probability, EdgeCasesAndMissing) {
  // Rows may list fewer than three arguments; the language sets the others to 0. So {kNorm, {40},
  // 1} has the arguments 40, 0, 0.
  struct Case {
    Fn fn;
    double args[3];
    double expected;
  } cases[] = {
      {kNorm, {0}, 0.5},
      {kNorm, {40}, 1},
      {kNorm, {-40}, 0},
      {kNorm, {kMissing}, kMissing},
      {kInv, {0}, kMissing},
      {kInv, {1}, kMissing},
      {kInv, {-0.5}, kMissing},
      {kInv, {kMissing}, kMissing},
      {kInv, {0.5}, 0},
      {kChi, {0.9, 1}, kMissing},   // df truncated to 0
      {kChi, {3, -1}, kMissing},
      {kChi, {3, 0}, 1},
      {kChi, {kMissing, 1}, kMissing},
      {kChi, {3, kMissing}, kMissing},
      {kChi, {3, 1500}, 0},          // summed in logarithms
      {kT, {0.5, 2}, kMissing},
      {kT, {5, 0}, 1},
      {kT, {kMissing, 1}, kMissing},
      {kT, {5, kMissing}, kMissing},
      {kT, {1, 1}, 0.5},
      {kF, {0, 3, 1}, kMissing},
      {kF, {3, 0.9, 1}, kMissing},
      {kF, {3, 4, -1}, kMissing},
      {kF, {3, 4, 0}, 1},
      {kF, {kMissing, 4, 1}, kMissing},
      {kF, {3, 4, kMissing}, kMissing},
      {kF, {2, 2, 19}, 0.05},
      // numbers above the missing value are numbers
      {kNorm, {1e300}, 1},
      {kChi, {3, 1e300}, 0},
      {kT, {1e300, 0.5}, 2 * 0.3085375387259869},
      {kT, {29, 1e300}, 0},
  };
  for (const Case& c : cases) {
    double got = call(c.fn, c.args);
    // Missing is one particular number, and larger numbers are ordinary values, so the result must
    // equal it exactly. The row with 1e300 degrees of freedom shows the difference: it expects
    // twice the normal tail at -0.5, not missing.
    if (c.expected == kMissing)
      EXPECT_EQ(got, kMissing) << "fn " << c.fn << " (" << c.args[0] << ", " << c.args[1] << ")";
    else
      EXPECT_NEAR(got, c.expected, 1e-15) << "fn " << c.fn << " (" << c.args[0] << ", " << c.args[1] << ")";
  }
}

TEST(Probability, NeverNegativeAndInverseRoundTrips) {
  // All four degrees of freedom lie in the range where the table above accepts approximations. As
  // t grows the true tail nears 0, and an approximation's error could then push the result below
  // it. t runs from 0.5 to about 34.9 in nine steps.
  for (double t = 0.5; t < 40; t *= 1.7)
    for (double df : {30.0, 45.0, 200.0, 5000.0}) EXPECT_GE(tprob(df, t), 0) << df << " " << t;
  // The same check for F, with both degrees of freedom above 500 and f rising from 0.5 to 9841.5.
  for (double f = 0.5; f < 1e4; f *= 3) EXPECT_GE(fprob(999, 1001, f), 0) << f;
  // p starts at 1e-12, jumps to about 0.001 and ends near 0.364, so it stays strictly between 0
  // and 1, where invnorm has a value. The fixed part of the tolerance, 1e-16, outweighs the
  // relative part for the first p.
  for (double p = 1e-12; p < 1; p = p * 3 + 1e-3) EXPECT_NEAR(normprob(invnorm(p)), p, 1e-13 * p + 1e-16) << p;
}

}  // namespace
}  // namespace korex
