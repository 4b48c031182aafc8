#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

#include "platform/environment.h"

extern char** environ;

namespace platform {

std::string command_interpreter() {
  std::string value;
  if (get_environment("COMSPEC", value) && !value.empty()) return value;
  if (get_environment("SHELL", value) && !value.empty()) return value;
  return "/bin/sh";
}

int run_command_interpreter(std::string_view command, int* status) {
  std::string program = command_interpreter();
  std::string text(command);
  std::string dash_c = "-c";
  std::vector<char*> argv = {program.data()};
  if (!text.empty()) {
    argv.push_back(dash_c.data());
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int wait_status = 0;
  pid_t done;
  do {
    done = waitpid(child, &wait_status, 0);
  } while (done < 0 && errno == EINTR);
  if (done < 0) return -1;
  if (status != nullptr) {
    *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                     : WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : 1;
  }
  return 0;
}

}  // namespace platform
