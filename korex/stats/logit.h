// logit and probit: the fit, shared with stepwise.
#pragma once
#include <string>
#include <vector>

#include "korex/stats/mle.h"

namespace korex {

struct BinaryRequest {
  bool probit = false;
  bool constant = true;
  int max_iterations = 50;
  bool log = true;      // the iteration log
  bool notes = true;    // the notes on dropped regressors and observations
  int step = -1;        // stepwise's step, -1 otherwise
};

// Fits the outcome of `data` (non-zero is 1) on the data columns `cols`
// (`names`: the outcome's name, then one per data column). Prints the notes
// and the iteration log; stores nothing. Returns 0 with `e` and `r` filled,
// or the return code after the message.
[[nodiscard]] int fit_binary(Interp& in, const MlData& data, const std::vector<int>& cols,
                             const std::vector<std::string>& names, const BinaryRequest& req, Estimates* e,
                             MleRecord* r);

// Stores the estimates of fit_binary as the last estimation (kind probit or
// logit) and shows them when `output`.
[[nodiscard]] int keep_binary(Interp& in, const Estimates& e, const MleRecord& r, bool probit, bool output);

}  // namespace korex
