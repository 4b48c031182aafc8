// The interrupt flag: Ctrl-C (and Ctrl-Break, which arrives the same way)
// only sets a flag; long loops poll it between steps and stop cleanly.
#pragma once

namespace platform {

// Installs the handler, saving the previous one; while installed, a write to
// a pipe whose reader has gone fails with an error instead of ending the
// program. Installing twice keeps the first saved handlers. Returns 0, or -1
// when the handler cannot be set.
int install_interrupt_handler();
// Puts the saved handler back; does nothing when not installed.
void restore_interrupt_handler();
bool interrupt_handler_installed();

bool interrupt_requested();
void clear_interrupt();
// Sets the flag as the handler would (tests and the console's own key
// decoding use it).
void raise_interrupt();

}  // namespace platform
