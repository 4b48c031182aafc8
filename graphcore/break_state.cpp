/*
 * Combines the platform's interrupt flag with a count of device errors kept here, so that a loop
 * can poll both through run_interrupted. A run starts with install_break_handlers, which clears
 * old state, and ends with report_interrupted_run, which turns the state into a message and exit
 * code.
 */
#include "graphcore/break_state.h"

#include "platform/interrupt.h"

namespace graphcore {

namespace {
BreakState state;
}

int install_break_handlers() {
  // Clearing comes first, so an interrupt that arrives once the handler is in is not wiped out.
  reset_break_state();
  if (platform::install_interrupt_handler() != 0) return -1;
  state.installed = true;
  return 0;
}

void restore_break_handlers() {
  if (!state.installed) return;
  platform::restore_interrupt_handler();
  state.installed = false;
}

bool cancel_requested() { return platform::interrupt_requested(); }

int dos_error_count() { return state.dos_errors; }

const BreakState& break_state() { return state; }

void note_dos_error(unsigned ax, unsigned di) {
  ++state.dos_errors;
  state.last_ax = ax & 0xFFFFu;
  state.last_di = di & 0xFFu;
}

bool run_interrupted() { return cancel_requested() || state.dos_errors != 0; }

// The installed flag is left alone, so restore_break_handlers still works after a reset.
void reset_break_state() {
  platform::clear_interrupt();
  state.dos_errors = 0;
  state.last_ax = 0;
  state.last_di = 0;
}

void report_dos_error_details(TextSink& console) {
  print(console, "(Count=%d, Last AX=%04x, Last DI=%02x)\n", state.dos_errors, state.last_ax,
        state.last_di);
}

int report_interrupted_run(TextSink& console, bool debug) {
  // Cancellation wins when a device error was counted too.
  if (cancel_requested()) {
    console.write("Plot was canceled at your request.\n");
    return kCanceledCode;
  }
  if (state.dos_errors != 0) {
    console.write("DOS input/output error\n");
    if (debug) report_dos_error_details(console);
    console.write("Plot was aborted due to error.\n");
    return kDeviceErrorCode;
  }
  return 0;
}

}  // namespace graphcore
