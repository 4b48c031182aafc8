// The two options every installed command-line tool answers: "--help" and
// "--version", as the first argument. Any other first argument (a start-up
// option, a first command, a graph file name) is left to the program.
#pragma once

#include <string_view>

namespace platform {

// When the first argument is exactly "--help" or "--version", writes help or
// version to standard output and returns the exit status: 0, or 1 when the
// text could not be written (reported on standard error). Returns -1 for
// any other command line.
int answer_help_or_version(int argc, char** argv, std::string_view help, std::string_view version);

}  // namespace platform
