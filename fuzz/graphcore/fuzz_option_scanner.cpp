// Feeds arbitrary command lines (arguments separated by zero bytes) to the
// option scanner.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "graphcore/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> arguments;
  std::size_t start = 0;
  // The test is <= so that a closing zero byte yields a last, empty argument: "a" and a zero give
  // "a" and "". Empty input gives one empty argument. Anything after the 64th argument is dropped.
  while (start <= all.size() && arguments.size() < 64) {
    std::size_t zero = all.find('\0', start);
    // Puts start at size + 1 after the push, which ends the loop.
    if (zero == std::string_view::npos) zero = all.size();
    arguments.push_back(all.substr(start, zero - start));
    start = zero + 1;
  }
  graphcore::CommandLine line;
  graphcore::NullSink console;
  int rc = graphcore::scan_command_line(arguments, line, console);
  if (rc != 0 && rc != graphcore::kOptionFailure && rc != graphcore::kPrematureEndCode) __builtin_trap();
  for (const graphcore::OptionEntry& entry : line.options) {
    if (entry.bytes.size() > 256) __builtin_trap();
  }
  return 0;
}
