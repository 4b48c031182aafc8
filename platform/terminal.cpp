#include "platform/terminal.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

namespace {
std::string& screen_buffer() {
  static std::string buffer;
  return buffer;
}
constexpr std::size_t kFlushAt = 1 << 16;
}  // namespace

bool stdin_is_terminal() { return isatty(0) == 1; }
bool stdout_is_terminal() { return isatty(1) == 1; }

void screen_write(const char* bytes, std::size_t n) {
  std::string& b = screen_buffer();
  b.append(bytes, n);
  if (b.size() >= kFlushAt) screen_flush();
}

void screen_flush() {
  std::string& b = screen_buffer();
  std::size_t done = 0;
  while (done < b.size()) {
    ssize_t w = ::write(1, b.data() + done, b.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;  // a closed screen loses its output, as a detached console would
    done += std::size_t(w);
  }
  b.clear();
}

}  // namespace platform
