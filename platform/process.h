// Running the command interpreter for a user's shell escape.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The interpreter used: COMSPEC when set and not empty, else SHELL, else
// /bin/sh.
std::string command_interpreter();

// Runs the interpreter with "-c" and the command (the command is one
// argument, handed over unchanged), or interactively when the command is
// empty; waits for it. Returns 0 with *status set to its exit status (128 +
// the signal when it was killed), or -1 when it cannot be started.
// While it runs, Ctrl-C and Ctrl-\ reach only the child.
int run_command_interpreter(std::string_view command, int* status);

// Memory the system has free, in kilobytes (0 when it cannot say).
long free_memory_kilobytes();

}  // namespace platform
