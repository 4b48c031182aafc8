// Start-up of korex (options, memory, banner, defaults) and the main loop.
#pragma once
#include <string>
#include <vector>

#include "korex/interp/settings.h"

namespace korex {

struct Interp;

// Parses the leading "/" options; false on a malformed one. `first_command`
// receives the remaining arguments joined by blanks.
bool parse_startup_options(const std::vector<std::string>& args, StartupOptions& options, std::string& first_command);

// Sets up an interpreter as start-up does, writing the banner through its
// console. Returns 0, or 1 after printing a start-up failure message.
int start_interpreter(Interp& in, const StartupOptions& options, bool print_banner = true);

// The whole program: start-up, the main loop, the exit status.
int run_korex(int argc, char** argv);

}  // namespace korex
