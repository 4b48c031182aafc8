/*
 * Reads environment variables and works out where the data folder lies. home_folder tries
 * KOREX_HOME, then the link to the running executable, then the name kept by set_program_name,
 * which must have been called before to count. The last two hand the program's folder to
 * home_folder_of_program, which chooses by looking at the disk.
 */
#include "platform/environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace platform {

namespace {

std::string program_name;

// "/usr/bin/korex" gives "/usr/bin", "/korex" gives "/" and "korex" gives ".".
std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool is_folder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Files that only a home folder holds. A build folder has them beside the
// programs, so it stays its own home whatever surrounds it.
constexpr const char* kHomeFiles[] = {"korex.hlp", "KOREX.MNU", "default.DOT", "DEFAULT.PEN"};

}  // namespace

std::string home_folder_of_program(const std::string& program_folder) {
  for (const char* name : kHomeFiles) {
    if (::access((program_folder + "/" + name).c_str(), F_OK) == 0) return program_folder;
  }
  std::string shared = program_folder + "/../share/korex";
  if (is_folder(shared)) {
    // Spelled without the "..": <prefix>/bin/.. is <prefix> for an installed program.
    char* real = ::realpath(shared.c_str(), nullptr);
    if (real != nullptr) {
      // Copied before the free because realpath allocated the buffer and leaves its release to the
      // caller.
      std::string resolved(real);
      std::free(real);
      return resolved;
    }
  }
  return program_folder;
}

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
  // "/opt/k//" becomes "/opt/k", while "/" alone is kept.
  if (get_environment("KOREX_HOME", home) && !home.empty()) {
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
  }
  char buffer[PATH_MAX];
  // readlink adds no final zero, so one byte is held back for it.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) {
    buffer[n] = '\0';
    return home_folder_of_program(folder_of(buffer));
  }
  // A bare name does not tell which folder it was started from, and realpath would look for it in
  // the current one.
  if (program_name.find('/') != std::string::npos) {
    char* real = ::realpath(program_name.c_str(), nullptr);
    if (real != nullptr) {
      std::string resolved(real);
      std::free(real);
      return home_folder_of_program(folder_of(resolved));
    }
  }
  return std::string();
}

}  // namespace platform
