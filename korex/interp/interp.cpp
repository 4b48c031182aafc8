/*
 * Gives the interpreter state its start values, feeds it command lines and ends the program. Long
 * commands poll interrupted(), which also drives the running-time note between start_progress and
 * end_progress.
 */
#include "korex/interp/interp.h"

#include <cstdio>
#include <cstdlib>

#include "korex/interp/keyboard.h"
#include "platform/clock.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"

namespace korex {

Interp::Interp() {
  for (double& r : result_table) r = kMissing;
}

Interp::~Interp() = default;

bool Interp::interrupted() const {
  // The clock is read at every 4096th poll only: some loops poll per observation.
  if ((++progress_polls_ & 4095u) == 0 && console.screen_is_terminal && data.large_mode()) {
    const int64_t seconds = (platform::monotonic_milliseconds() - progress_start_) / 1000;
    // The note is redrawn only when the whole second changes.
    if (seconds >= 1 && seconds != progress_shown_) {
      progress_shown_ = seconds;
      char note[64];
      std::snprintf(note, sizeof note, "\r(running %lld s; Ctrl-C stops it)", static_cast<long long>(seconds));
      console.show_progress(note);
    }
  }
  return platform::interrupt_requested();
}

void Interp::start_progress() {
  progress_start_ = platform::monotonic_milliseconds();
  progress_shown_ = 0;
}

void Interp::end_progress() { console.clear_progress(); }
void Interp::clear_interrupt() { platform::clear_interrupt(); }

bool Interp::read_next_line() {
  // A do-file or program source takes precedence over the keyboard. The tokenizer keeps its old
  // line when the read fails.
  LineSource* source = input ? input : keyboard.get();
  if (!source) return false;
  std::string line;
  if (!source->read(*this, line)) return false;
  tok.set_line(line);
  return true;
}

void Interp::terminate(int status) {
  // std::exit does not unwind the stack, so destructors of callers' local objects do not run and
  // the terminal must be restored here.
  console.reset_colour();
  platform::screen_flush();  // what was shown before "exit, KOREX" must reach the screen
  platform::restore_interrupt_handler();
  std::exit(status);
}

}  // namespace korex
