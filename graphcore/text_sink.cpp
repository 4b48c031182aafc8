/*
 * Formats printf-style messages, hands each to a sink in a single write, and supplies shared sinks
 * for standard error and standard output.
 */
#include "graphcore/text_sink.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace graphcore {

void FileSink::write(std::string_view text) { platform::write_text(file_, text); }

void print(TextSink& sink, const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so a second pass for texts of 512 bytes or more needs its
  // own copy.
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(again);
    sink.write(std::string_view(small, static_cast<std::size_t>(n)));
    return;
  }
  // One byte more for the terminating zero, which is not written to the sink.
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, again);
  va_end(again);
  sink.write(std::string_view(big.data(), static_cast<std::size_t>(n)));
}

TextSink& error_sink() {
  static FileSink sink(platform::standard_error());
  return sink;
}

TextSink& output_sink() {
  static FileSink sink(platform::standard_output());
  return sink;
}

}  // namespace graphcore
