// Ctrl-Break / Ctrl-C and device errors during a utility run.
//
// The interrupt only sets the cancel flag; a device error is counted, with
// the details of the last one kept for the debug report. Main loops poll
// both between steps and stop cleanly.
#pragma once

#include "graphcore/text_sink.h"

namespace graphcore {

// Exit codes of a stopped run.
inline constexpr int kCanceledCode = 1001;
inline constexpr int kDeviceErrorCode = 2001;

struct BreakState {
  int dos_errors = 0;
  unsigned last_ax = 0;  // error details: code word and unit byte
  unsigned last_di = 0;
  bool installed = false;
};

// Installs the interrupt handler and clears the state. Returns 0, or -1 when
// the handler cannot be installed.
int install_break_handlers();
// Restores the previous handler; does nothing when not installed.
void restore_break_handlers();

bool cancel_requested();
int dos_error_count();
const BreakState& break_state();
// Counts one device error (what the old critical-error handler did; the
// caller carries on as if it had been told to ignore it).
void note_dos_error(unsigned ax, unsigned di);
// True when a loop should stop: canceled or a device error was counted.
bool run_interrupted();
// Clears the cancel flag and the error count (tests; a new run).
void reset_break_state();

// The closing report of an interrupted run, as the dot-matrix utility
// prints it: returns kCanceledCode or kDeviceErrorCode after the message,
// or 0 (printing nothing) when the run was not interrupted.
int report_interrupted_run(TextSink& console, bool debug);
// The detail line of a device error: "(Count=..., Last AX=..., Last DI=...)".
void report_dos_error_details(TextSink& console);

}  // namespace graphcore
