#include "platform/environment.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace platform {

namespace {

std::string program_name;

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool get_environment(const char* name, std::string& value) {
  const char* v = std::getenv(name);
  if (v == nullptr) return false;
  value.assign(v);
  return true;
}

std::string environment_or_empty(const char* name) {
  std::string value;
  get_environment(name, value);
  return value;
}

void set_program_name(const char* argv0) {
  if (argv0 != nullptr) program_name.assign(argv0);
}

std::string home_folder() {
  std::string home;
  if (get_environment("KOREX_HOME", home) && !home.empty()) {
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
  }
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) {
    buffer[n] = '\0';
    return folder_of(buffer);
  }
  if (program_name.find('/') != std::string::npos) {
    char* real = ::realpath(program_name.c_str(), nullptr);
    if (real != nullptr) {
      std::string resolved(real);
      std::free(real);
      return folder_of(resolved);
    }
  }
  return std::string();
}

}  // namespace platform
