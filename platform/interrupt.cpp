#include "platform/interrupt.h"

#include <csignal>

namespace platform {

namespace {

volatile std::sig_atomic_t interrupt_flag = 0;
bool installed = false;
struct sigaction previous_action;
struct sigaction previous_pipe_action;
struct sigaction previous_file_size_action;

extern "C" void on_interrupt(int) { interrupt_flag = 1; }

}  // namespace

int install_interrupt_handler() {
  if (installed) return 0;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  // Restart system calls so that a key press never turns into a read error.
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGINT, &action, &previous_action) != 0) return -1;
  // A reader that goes away (output piped into a pager or "head") must show
  // as a failed write the program can report, not end it without a word.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous_pipe_action);
  // Likewise a file that reaches the size limit set for the process: the
  // write fails (and the file in the making is removed) instead of the
  // program ending with the data in memory.
  sigaction(SIGXFSZ, &ignore, &previous_file_size_action);
  installed = true;
  return 0;
}

void restore_interrupt_handler() {
  if (!installed) return;
  sigaction(SIGINT, &previous_action, nullptr);
  sigaction(SIGPIPE, &previous_pipe_action, nullptr);
  sigaction(SIGXFSZ, &previous_file_size_action, nullptr);
  installed = false;
}

bool interrupt_handler_installed() { return installed; }

bool interrupt_requested() { return interrupt_flag != 0; }

void clear_interrupt() { interrupt_flag = 0; }

void raise_interrupt() { interrupt_flag = 1; }

}  // namespace platform
