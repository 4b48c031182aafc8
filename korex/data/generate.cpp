// generate and replace: the compiled =exp over the selected observations,
// with their missing-value and change counts.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "korex/commands.h"
#include "korex/data/expression.h"
#include "korex/data/segments.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "platform/interrupt.h"
#include "platform/workers.h"

namespace korex {

namespace {

constexpr int kBlock = 256;  // observations evaluated at a time
constexpr int kPollMask = 16383;
constexpr int kPieceObservations = 4096;  // a task of the cores' share of small data

// The cells of one variable as they were before a command wrote over them,
// so that a break can put them back. The cells are kept a fixed segment of
// observations at a time, each segment's from its start up to where the
// command has come, so that threads working on distinct segments keep their
// own. A cell is kept in its record's room when the records have room for
// it (no memory beyond the data's); else memory is taken once for the whole
// range (its pages are touched only as cells are kept), so a shortage shows
// before anything is written.
class CellUndo {
 public:
  CellUndo(DataSet& data, int v, int first, int last)
      : data_(data), first_(first), width_(size_t(type_width(data.type(v)))), offset_(data.var(v).offset) {
    in_room_ = data.record_room() >= width_;
    if (!in_room_) {
      const size_t cells = size_t(long(last) - first + 1);
      cells_.reset(new (std::nothrow) uint8_t[cells * width_]);
    }
    kept_.assign(size_t(segment_count(first, last)), 0);
  }
  bool ready() const { return in_room_ || cells_ != nullptr; }
  // Keeps the cells of observations from..to, which continue the kept part
  // of their segment.
  void keep(int from, int to) {
    for (int i = from; i <= to; ++i) std::memcpy(kept_cell(i), data_.record(i) + offset_, width_);
    for (long a = from; a <= to;) {
      const size_t s = size_t((a - first_) / kSegmentObservations);
      const long end = std::min<long>(to, first_ + long(s + 1) * kSegmentObservations - 1);
      kept_[s] += int(end - a + 1);
      a = end + 1;
    }
  }
  // Puts every kept cell back, the segments on all cores.
  void restore() {
    platform::run_tasks(int(kept_.size()), [&](int s) {
      const int from = first_ + s * kSegmentObservations;
      for (int i = from; i < from + kept_[size_t(s)]; ++i) std::memcpy(data_.record(i) + offset_, kept_cell(i), width_);
    });
  }

 private:
  uint8_t* kept_cell(int i) { return in_room_ ? data_.room(i) : cells_.get() + size_t(i - first_) * width_; }

  DataSet& data_;
  int first_;
  size_t width_, offset_;
  bool in_room_ = false;
  std::unique_ptr<uint8_t[]> cells_;
  std::vector<int> kept_;  // cells kept from each segment's start
};

// The undo of a by run of replace, kept by the by prefix between groups.
struct ReplaceRollback {
  std::shared_ptr<CellUndo> undo;
  void operator()() const { undo->restore(); }
};

// One run of generate or replace over the selected observations.
struct Assignment {
  Interp& in;
  int v;
  bool generating;   // unselected observations become missing; counts missing values
  bool is_string;
  bool polled;       // large data: stops at a break
  CellUndo* undo;    // replace under polling: the old cells
  long count = 0;    // missing values generated, or changes made
};

// Observation by observation: code with strings, subscripts, or sums and
// random numbers under an if condition. False when a break stopped it.
bool assign_serial(Assignment& a, int from, int to) {
  Interp& in = a.in;
  DataSet& data = in.data;
  char text[kMaxString + 8];
  for (int i = from; i <= to; ++i) {
    if (a.polled && (i & kPollMask) == 0 && in.interrupted()) return false;
    if (a.undo) a.undo->keep(i, i);
    if (!eval_condition(in, i)) {
      if (!a.generating) continue;
      if (a.is_string) data.put_string(a.v, i, {});
      else data.put_number(a.v, i, kMissing);
      ++a.count;
      continue;
    }
    bool missing;
    if (a.is_string) {
      int n = eval_string(in, in.exp_expr, i, text);
      data.put_string(a.v, i, std::string_view(text, size_t(n)));
      missing = n == 0;
    } else {
      double x = eval_number(in, in.exp_expr, i);
      data.put_number(a.v, i, x);
      missing = is_missing(x);
    }
    a.count += a.generating ? long(missing) : 1;
  }
  return true;
}

// A block of observations at a time: numeric code that reads no other
// observation, the condition too. Each block's condition and values are
// evaluated before any of its cells is written, which is the same as one
// observation at a time because the code reads only the observation it is
// for; the value is evaluated for unselected observations too, so the code
// must not advance a state when there is a condition. `poll` tells whether
// to stop. False when a break stopped it.
template <class Poll>
bool assign_blocks(Assignment& a, int from, int to, Poll poll) {
  Interp& in = a.in;
  DataSet& data = in.data;
  const bool conditional = !in.if_expr.empty();
  double values[kBlock], selected[kBlock];
  for (int start = from; start <= to; start += kBlock) {
    if (a.polled && ((start - from) & kPollMask) == 0 && poll()) return false;
    const int end = std::min(to, start + kBlock - 1), n = end - start + 1;
    if (conditional) eval_numbers(in, in.if_expr, start, end, selected);
    eval_numbers(in, in.exp_expr, start, end, values);
    if (a.undo) a.undo->keep(start, end);
    if (a.generating) {
      if (conditional)
        for (int k = 0; k < n; ++k) values[k] = selected[k] != 0 ? values[k] : kMissing;
      long missing = 0;
      for (int k = 0; k < n; ++k) missing += values[k] == kMissing;
      a.count += missing;
      data.put_numbers(a.v, start, n, values);
    } else if (!conditional) {
      a.count += n;
      data.put_numbers(a.v, start, n, values);
    } else {
      // Runs of selected observations.
      for (int k = 0; k < n;) {
        if (selected[k] == 0) {
          ++k;
          continue;
        }
        int j = k;
        while (j < n && selected[j] != 0) ++j;
        data.put_numbers(a.v, start + k, j - k, values + k);
        a.count += j - k;
        k = j;
      }
    }
  }
  return true;
}

// Observation-local code over pieces of `per_piece` observations on all
// cores, each thread with its own stacks: the fixed segments on large data
// (the undo keeps its cells by segment), smaller pieces otherwise. The
// counts are added in piece order. False when a break stopped it.
bool assign_pieces(Assignment& a, int first, int last, int per_piece) {
  const int pieces = int((long(last) - first) / per_piece + 1);
  std::vector<long> counts(size_t(pieces), 0);
  std::atomic<bool> broken{false};
  // The calling thread polls through the interpreter, which keeps the
  // progress note on the terminal; the others read the break flag only.
  const std::thread::id caller = std::this_thread::get_id();
  platform::run_tasks(pieces, [&](int s) {
    const int from = first + s * per_piece;
    const int to = int(std::min<long>(last, long(from) + per_piece - 1));
    const bool through_interp = std::this_thread::get_id() == caller;
    Assignment part = a;
    part.count = 0;
    auto poll = [&] {
      if (broken.load(std::memory_order_relaxed) ||
          (through_interp ? a.in.interrupted() : platform::interrupt_requested())) {
        broken.store(true, std::memory_order_relaxed);
        return true;
      }
      return false;
    };
    if (!broken.load(std::memory_order_relaxed) && assign_blocks(part, from, to, poll)) counts[size_t(s)] = part.count;
  });
  if (broken.load()) return false;
  for (long c : counts) a.count += c;
  return true;
}

// Runs the assignment over observations first..last the fastest way the
// code allows. False when a break stopped it.
bool assign(Assignment& a, int first, int last) {
  Interp& in = a.in;
  const CompiledExpression& exp = in.exp_expr;
  const CompiledExpression& cond = in.if_expr;
  const bool conditional = !cond.empty();
  if (a.is_string || first > last) return assign_serial(a, first, last);
  if (in.by_state == 0 && exp.observation_local && (!conditional || cond.observation_local)) {
    if (a.polled && long(last) - first >= kSegmentObservations) return assign_pieces(a, first, last, kSegmentObservations);
    if (!a.polled && long(last) - first >= 2 * kPieceObservations) return assign_pieces(a, first, last, kPieceObservations);
  }
  if (exp.runs_in_blocks && (!conditional || (cond.runs_in_blocks && !exp.advances_state)))
    return assign_blocks(a, first, last, [&] { return in.interrupted(); });
  return assign_serial(a, first, last);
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
  // Large data take seconds: a break drops the new variable again (under
  // by, whichever group it stops).
  Assignment a{in, v, true, is_string, data.large_mode(), nullptr};
  if (data.large_mode() && in.by_state == 1) {
    in.by_rollback = [&in, k = r.rollback_variables] { in.data.truncate_variables(k); };
  }
  if (in.by_state == 0) {
    for (int i = 1; i < r.first; ++i, ++a.count) {
      if (is_string) data.put_string(v, i, {});
      else data.put_number(v, i, kMissing);
    }
    for (int i = r.last + 1; i <= data.N; ++i, ++a.count) {
      if (is_string) data.put_string(v, i, {});
      else data.put_number(v, i, kMissing);
    }
  }
  begin_evaluation(in.exp_expr);
  if (r.if_given) begin_evaluation(in.if_expr);
  // The new variable is the only one written and the code cannot read it.
  if (!assign(a, r.first, r.last)) {
    data.truncate_variables(r.rollback_variables);
    return report_error(in, kErrBreak);
  }
  if (a.count != 0) {
    in.console.printf("(%ld missing value%s generated)", a.count, a.count > 1 ? "s" : "");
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
  DataSet& data = in.data;
  // Large data take seconds: a break puts the old cells back. Under by the
  // cells of every group are kept as it starts, and a break anywhere in the
  // run puts back those of all the groups done.
  const bool polled = data.large_mode();
  std::unique_ptr<CellUndo> undo;
  bool kept_for_run = false;  // under by: the run's undo holds this group's cells
  if (polled && in.by_state != 0) {
    if (in.by_state == 1) {
      ReplaceRollback rollback{std::make_shared<CellUndo>(data, v, 1, std::max(1, data.N))};
      if (!rollback.undo->ready()) return report_error(in, kErrNoRoom);
      in.by_rollback = rollback;
    }
    if (const ReplaceRollback* rollback = in.by_rollback.target<ReplaceRollback>()) {
      rollback->undo->keep(in.by_first, in.by_last);
      kept_for_run = true;
    }
  }
  if (polled && !kept_for_run && r.first <= r.last) {
    undo = std::make_unique<CellUndo>(data, v, r.first, r.last);
    if (!undo->ready()) return report_error(in, kErrNoRoom);
  }
  Assignment a{in, v, false, is_string, polled, undo.get()};
  begin_evaluation(in.exp_expr);
  if (r.if_given) begin_evaluation(in.if_expr);
  if (!assign(a, r.first, r.last)) {
    if (undo) undo->restore();
    return report_error(in, kErrBreak);
  }
  in.console.printf("(%ld change%s made)", a.count, a.count == 1 ? "" : "s");
  end_message(in);
  if (a.count != 0) {
    data.changed = true;
    auto& keys = data.sort_list;
    for (size_t k = 0; k < keys.size(); ++k)
      if (keys[k] == v) {
        keys.resize(k);
        break;
      }
  }
  return 0;
}

}  // namespace korex
