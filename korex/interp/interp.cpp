#include "korex/interp/interp.h"

#include <cstdlib>

#include "korex/interp/keyboard.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"

namespace korex {

Interp::Interp() {
  for (double& r : result_table) r = kMissing;
}

Interp::~Interp() = default;

bool Interp::interrupted() const { return platform::interrupt_requested(); }
void Interp::clear_interrupt() { platform::clear_interrupt(); }

bool Interp::read_next_line() {
  LineSource* source = input ? input : keyboard.get();
  if (!source) return false;
  std::string line;
  if (!source->read(*this, line)) return false;
  tok.set_line(line);
  return true;
}

void Interp::terminate(int status) {
  console.reset_colour();
  platform::screen_flush();  // what was shown before "exit, KOREX" must reach the screen
  platform::restore_interrupt_handler();
  std::exit(status);
}

}  // namespace korex
