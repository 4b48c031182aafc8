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
// set and not empty, else the folder of the running program. Native form,
// without a trailing "/". Empty when neither can be found.
std::string home_folder();

// Records the program's name from argv[0] as a fallback when the running
// executable cannot be found through the system.
void set_program_name(const char* argv0);

}  // namespace platform
