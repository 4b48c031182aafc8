/*
 * Maps device names to table rows and opens the matching node, standard stream or print-queue pipe
 * as a File. A name goes through device_from_name to a Device value; the two open functions then
 * look up its row and, except for the console, try an override variable before the row's own
 * target. Failures come back as the file error codes. A File for the print queue also carries its
 * helper's process id, so it must end in close_file.
 */
#include "platform/devices.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

extern char** environ;

namespace platform {

namespace {

struct DeviceRow {
  const char* name;
  Device device;
  const char* variable;  // overriding device node
  const char* fallback;  // second overriding variable, or nullptr
  const char* node;      // default node, or nullptr for the print queue
};

// Order matters only for device_from_name's scan.
constexpr DeviceRow kDevices[] = {
    {"PRN", Device::prn, "KOREX_PRN", "KOREX_LPT1", nullptr},
    {"AUX", Device::aux, "KOREX_AUX", "KOREX_COM1", "/dev/ttyS0"},
    {"COM1", Device::com1, "KOREX_COM1", nullptr, "/dev/ttyS0"},
    {"COM2", Device::com2, "KOREX_COM2", nullptr, "/dev/ttyS1"},
    {"LPT1", Device::lpt1, "KOREX_LPT1", nullptr, nullptr},
    {"LPT2", Device::lpt2, "KOREX_LPT2", nullptr, nullptr},
    {"CON", Device::con, nullptr, nullptr, nullptr},
    {"NUL", Device::nul, nullptr, nullptr, "/dev/null"},
};

const DeviceRow* row_of(Device device) {
  for (const DeviceRow& row : kDevices) {
    if (row.device == device) return &row;
  }
  return nullptr;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The first variable that is set and not empty wins. With KOREX_PRN unset and KOREX_LPT1 set to
// out.prn, PRN goes to out.prn. The result points into the environment, so it is used at once and
// not kept.
const char* override_of(const DeviceRow& row) {
  for (const char* variable : {row.variable, row.fallback}) {
    if (variable == nullptr) continue;
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

int open_node(const char* node, int flags, File& file) {
  int fd;
  do {
    // O_NOCTTY keeps a serial line from becoming the program's controlling terminal. The mode
    // counts only when flags hold O_CREAT.
    fd = ::open(node, flags | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ENOENT ? kFileNotFound : kAccessDenied;
  file = File{};
  file.fd = fd;
  return kFileOk;
}

// Starts "lp -s -o raw" reading from a pipe; the arguments are fixed, so no
// outside text reaches the command. A queue that goes away must show as a
// write error, not end the program, so broken pipes are not signalled.
int open_print_queue(File& file) {
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  // Both ends close on exec, so the helper does not inherit the write end; if it did, it would
  // never see the end of its input.
  if (::pipe2(fds, O_CLOEXEC) != 0) return kTooManyOpenFiles;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  char lp[] = "lp", silent[] = "-s", option[] = "-o", raw[] = "raw";
  char* argv[] = {lp, silent, option, raw, nullptr};
  pid_t child = -1;
  int rc = posix_spawnp(&child, "lp", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    return kFileNotFound;
  }
  file = File{};
  file.fd = fds[1];
  file.child = child;
  return kFileOk;
}

}  // namespace

Device device_from_name(std::string_view name) {
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  // The longest names in the table have four characters, which with the final zero just fill text.
  if (name.empty() || name.size() > 4) return Device::none;
  char text[5] = {};
  for (std::size_t i = 0; i < name.size(); ++i) text[i] = upper(name[i]);
  std::string_view upper_name(text, name.size());
  for (const DeviceRow& row : kDevices) {
    if (upper_name == row.name) return row.device;
  }
  return Device::none;
}

const char* device_name(Device device) {
  const DeviceRow* row = row_of(device);
  return row == nullptr ? "" : row->name;
}

int open_device_for_writing(Device device, File& file) {
  const DeviceRow* row = row_of(device);
  if (row == nullptr) return kInvalidName;
  if (device == Device::con) {
    file = standard_output();
    return kFileOk;
  }
  // An override may be a plain file: it is created when missing and appended to, so successive
  // jobs add up. A default node is opened without O_CREAT, so a missing one gives kFileNotFound
  // instead of leaving an ordinary file there.
  if (const char* node = override_of(*row)) return open_node(node, O_WRONLY | O_CREAT | O_APPEND, file);
  if (row->node != nullptr) return open_node(row->node, O_WRONLY, file);
  return open_print_queue(file);
}

int open_device_for_reading(Device device, File& file) {
  const DeviceRow* row = row_of(device);
  if (row == nullptr) return kInvalidName;
  if (device == Device::con) {
    file = standard_input();
    return kFileOk;
  }
  if (device == Device::prn || device == Device::lpt1 || device == Device::lpt2) return kAccessDenied;
  if (const char* node = override_of(*row)) return open_node(node, O_RDONLY, file);
  // The node is not null here: the rows without one are CON and the printers, handled above.
  return open_node(row->node, O_RDONLY, file);
}

}  // namespace platform
