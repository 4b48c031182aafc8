// Environment variables and the program's home folder.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True and the value when the variable is set (possibly to "").
bool get_environment(const char* name, std::string& value);
// The value, or "" when unset.
std::string environment_or_empty(const char* name);

// The folder of installed data (help, menus, device files): KOREX_HOME when
// set and not empty, else home_folder_of_program for the folder of the
// running program. Native form, without a trailing "/". Empty when neither
// can be found.
std::string home_folder();

// The home of a program in program_folder: that folder when it holds any of
// korex's installed files (a build folder, or programs copied together with
// their data); else ../share/korex beside it when that folder exists (a
// program installed in <prefix>/bin); else program_folder itself.
std::string home_folder_of_program(const std::string& program_folder);

// Records the program's name from argv[0] as a fallback when the running
// executable cannot be found through the system.
void set_program_name(const char* argv0);

}  // namespace platform
