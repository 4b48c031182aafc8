/*
 * Starts the user's shell, waits for it and turns its wait status into one number. SIGINT and
 * SIGQUIT are ignored from before the spawn until after the wait, and the saved actions come back
 * even when the child could not be started.
 */
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>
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
  // The vector points into the three local strings above, which must stay alive and unchanged
  // until the spawn returns.
  std::vector<char*> argv = {program.data()};
  if (!text.empty()) {
    argv.push_back(dash_c.data());
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  // As the system's own command runner does: while the child runs, Ctrl-C
  // and Ctrl-\ go to it alone (korex, with its data, must not be ended by a
  // key meant for the child); the child starts with the default actions.
  struct sigaction ignore {}, saved_int {}, saved_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &saved_int);
  sigaction(SIGQUIT, &ignore, &saved_quit);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  // An ignored signal stays ignored across exec, and interrupt.cpp ignores this one and SIGXFSZ in
  // this process, so both are reset for the child.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = -1;
  int spawned = posix_spawnp(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  int result = -1;
  if (spawned == 0) {
    int wait_status = 0;
    pid_t done;
    // A signal can end the wait early with EINTR; giving up then would lose the exit status.
    do {
      done = waitpid(child, &wait_status, 0);
    } while (done < 0 && errno == EINTR);
    if (done >= 0) {
      result = 0;
      // A child killed by SIGKILL (9) gives 137.
      if (status != nullptr) {
        *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                         : WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : 1;
      }
    }
  }
  sigaction(SIGINT, &saved_int, nullptr);
  sigaction(SIGQUIT, &saved_quit, nullptr);
  return result;
}

long free_memory_kilobytes() {
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  // The product is formed in 64 bits: 2097152 pages of 4096 bytes give 8388608 kilobytes.
  return long((static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(size)) / 1024);
}

}  // namespace platform
