/*
 * Answers a leading --help or --version by writing the matching text straight to the descriptor,
 * and tells the caller whether to exit or carry on.
 */
#include "platform/standard_options.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes does not set errno, so a reason is supplied for the message the caller
    // builds from it.
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    // After a short write, only the remainder is sent.
    text.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace

int answer_help_or_version(int argc, char** argv, std::string_view help, std::string_view version) {
  if (argc < 2 || argv[1] == nullptr) return -1;
  std::string_view first = argv[1];
  std::string_view text;
  if (first == "--help") {
    text = help;
  } else if (first == "--version") {
    text = version;
  } else {
    return -1;
  }
  if (write_all(STDOUT_FILENO, text)) return 0;
  // A full disk or a closed pipe must not pass for a shown text.
  const char* reason = std::strerror(errno);
  write_all(STDERR_FILENO, "cannot write to standard output: ");
  write_all(STDERR_FILENO, reason);
  write_all(STDERR_FILENO, "\n");
  return 1;
}

}  // namespace platform
