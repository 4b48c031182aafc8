// Fisher's exact test for an r x c table of counts.
//
// The probability of a table with fixed margins is
//   prod r_i! prod c_j! / (N! prod n_ij!),
// and the test sums the probabilities of all tables with the observed margins
// whose probability does not exceed the observed table's. The sum is formed
// by a network algorithm over the columns: tables that share the remaining
// row totals after some columns share their future, so partial sums are
// pooled per node and whole sub-networks are added (or dropped) at once when
// bounds on their longest and shortest paths decide them. No table is listed
// one by one unless the bounds cannot decide it.
#pragma once
#include <cstdint>
#include <functional>

namespace korex {

enum FisherStatus : int {
  kFisherOk = 0,
  kFisherInterrupted = 1,  // the interrupt poll said stop; *p is untouched
  kFisherTooLarge = 2,     // N above kFisherMaxTotal: N! leaves the double range
  kFisherBadTable = 3,     // negative count or a dimension below 1
  kFisherTooHard = 4,      // the network outgrew its memory or time bound
};

// 170! is the largest factorial a double holds.
inline constexpr int kFisherMaxTotal = 170;

// Relative tolerance under which a table counts as tied with the observed
// one: probabilities equal in exact arithmetic come out a few units apart in
// the last place depending on the order of the products.
inline constexpr double kFisherTieTolerance = 1e-7;

// counts: rows x cols, row-major. `interrupted` (may be empty) is polled
// between nodes of the network. On kFisherOk *p holds the probability.
int fisher_exact(const int32_t* counts, int rows, int cols,
                 const std::function<bool()>& interrupted, double* p);

}  // namespace korex
