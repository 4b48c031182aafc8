// generate and replace: the compiled =exp over the selected observations,
// with their missing-value and change counts.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "korex/commands.h"
#include "korex/data/expression.h"
#include "korex/data/segments.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "platform/interrupt.h"

namespace korex {

namespace {

// Evaluates the expression for observation i and stores it in v; returns
// true when the stored value counts as missing.
bool store_value(Interp& in, int v, int i, bool is_string, char* text) {
  if (is_string) {
    int n = eval_string(in, in.exp_expr, i, text);
    in.data.put_string(v, i, std::string_view(text, size_t(n)));
    return n == 0;
  }
  double x = eval_number(in, in.exp_expr, i);
  in.data.put_number(v, i, x);
  return is_missing(x);
}

void clear_cell(Interp& in, int v, int i, bool is_string) {
  if (is_string) in.data.put_string(v, i, {});
  else in.data.put_number(v, i, kMissing);
}

constexpr int kBlock = 256;  // observations evaluated at a time
constexpr int kPollMask = 16383;

// Large data: observation-local code over the fixed segments on all cores,
// each thread with its own stacks. The missing counts are added in segment
// order. False when a break stopped it.
bool generate_in_segments(Interp& in, int v, long& missing) {
  const ParseResults& r = in.parse;
  std::vector<long> counts(size_t(segment_count(r.first, r.last)), 0);
  std::atomic<bool> broken{false};
  // The calling thread polls through the interpreter, which keeps the
  // progress note on the terminal; the others read the break flag only.
  const std::thread::id caller = std::this_thread::get_id();
  for_each_segment(r.first, r.last, [&](int s, int from, int to) {
    const bool polls = std::this_thread::get_id() == caller;
    double values[kBlock];
    long count = 0;
    for (int start = from; start <= to; start += kBlock) {
      if (((start - from) & kPollMask) == 0 && (broken.load(std::memory_order_relaxed) ||
                                                (polls ? in.interrupted() : platform::interrupt_requested()))) {
        broken.store(true, std::memory_order_relaxed);
        return;
      }
      const int end = std::min(to, start + kBlock - 1), n = end - start + 1;
      eval_numbers(in, in.exp_expr, start, end, values);
      for (int k = 0; k < n; ++k) count += is_missing(values[k]);
      in.data.put_numbers(v, start, n, values);
    }
    counts[size_t(s)] = count;
  });
  if (broken.load()) return false;
  for (long c : counts) missing += c;
  return true;
}

void end_message(Interp& in) {
  if (in.by_state == 0) in.console.newline();
}

void declare(Interp& in, bool creating) {
  SyntaxDeclaration& d = in.decl;
  d.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly;
  // Optional: the handler itself answers "too few/many variables specified".
  d.varlist = Allow::kOptional;
  d.new_variables = creating;
  d.exp = Allow::kRequired;
  d.exp_type = SyntaxDeclaration::ExpType::kAny;
  d.by_allowed = true;
}

}  // namespace

int cmd_generate(Interp& in, int) {
  declare(in, true);
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  ParseResults& r = in.parse;
  if (in.by_state != 2) {
    if (r.varlist.size() != 1 || r.varlist[0] < 1) {
      in.data.truncate_variables(r.rollback_variables);
      return report_error(in, r.varlist.empty() ? kErrTooFewVariables : kErrTooManyVariables);
    }
  }
  int v = r.varlist[0];
  bool is_string = in.data.is_string(v);
  if (is_string != (in.exp_expr.type == ResultType::kString)) {
    in.data.truncate_variables(r.rollback_variables);
    return report_error(in, kErrTypeMismatch);
  }
  DataSet& data = in.data;
  data.changed = true;
  long missing = 0;
  char text[kMaxString + 8];
  if (in.by_state == 0) {
    for (int i = 1; i < r.first; ++i, ++missing) clear_cell(in, v, i, is_string);
    for (int i = r.last + 1; i <= data.N; ++i, ++missing) clear_cell(in, v, i, is_string);
  }
  begin_evaluation(in.exp_expr);
  if (r.if_given) begin_evaluation(in.if_expr);
  // Large data take seconds: a break drops the new variable again.
  const bool polled = data.large_mode() && in.by_state == 0;
  auto broken = [&](int i) { return polled && (i & kPollMask) == 0 && in.interrupted(); };
  auto stop = [&] {
    data.truncate_variables(r.rollback_variables);
    return report_error(in, kErrBreak);
  };
  int block_start = r.first;
  if (polled && !r.if_given && !is_string && in.exp_expr.observation_local &&
      long(r.last) - r.first >= kSegmentObservations) {
    // The new variable is the only one written and the code cannot read it.
    if (!generate_in_segments(in, v, missing)) return stop();
    block_start = r.last + 1;
  } else if (!r.if_given && !is_string && in.exp_expr.runs_in_blocks) {
    // Numeric code without conditions runs a block of observations at a time.
    double values[kBlock];
    for (; block_start <= r.last; block_start += kBlock) {
      int end = std::min(r.last, block_start + kBlock - 1);
      if (broken(block_start - r.first)) return stop();
      if (!eval_numbers(in, in.exp_expr, block_start, end, values)) break;
      int n = end - block_start + 1;
      for (int k = 0; k < n; ++k) missing += is_missing(values[k]);
      data.put_numbers(v, block_start, n, values);
    }
  }
  for (int i = block_start; i <= r.last; ++i) {
    if (broken(i)) return stop();
    if (r.if_given && !eval_condition(in, i)) {
      clear_cell(in, v, i, is_string);
      ++missing;
    } else if (store_value(in, v, i, is_string, text)) {
      ++missing;
    }
  }
  if (missing != 0) {
    in.console.printf("(%ld missing value%s generated)", missing, missing > 1 ? "s" : "");
    end_message(in);
  }
  return 0;
}

int cmd_replace(Interp& in, int) {
  declare(in, false);
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  ParseResults& r = in.parse;
  if (r.varlist.size() != 1) return report_error(in, kErrTooManyVariables);
  int v = r.varlist[0];
  bool is_string = in.data.is_string(v);
  if (is_string != (in.exp_expr.type == ResultType::kString)) return report_error(in, kErrTypeMismatch);
  long changes = 0;
  char text[kMaxString + 8];
  begin_evaluation(in.exp_expr);
  if (r.if_given) begin_evaluation(in.if_expr);
  for (int i = r.first; i <= r.last; ++i) {
    if (r.if_given && !eval_condition(in, i)) continue;
    store_value(in, v, i, is_string, text);
    ++changes;
  }
  in.console.printf("(%ld change%s made)", changes, changes == 1 ? "" : "s");
  end_message(in);
  if (changes != 0) {
    in.data.changed = true;
    auto& keys = in.data.sort_list;
    for (size_t k = 0; k < keys.size(); ++k)
      if (keys[k] == v) {
        keys.resize(k);
        break;
      }
  }
  return 0;
}

}  // namespace korex
