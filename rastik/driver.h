// The printer utility's run: command line, device file, layout, page,
// images, job, and the closing messages with the exit code.
//
//   rastik infile [/options] ... [, named(options) ...]
#pragma once

#include <span>
#include <string_view>

#include "graphcore/text_sink.h"

namespace rastik {

// The utility's own version, shown in its banner.
inline constexpr const char* kVersion = "2.2a";

// Runs the utility with the program's arguments (without its name).
// Messages go to console; the few lines that share the printer's stream
// (the debug trace, the maximgk line, invalid symbol sizes) go to out.
// Returns the run's code; the process status is its low 8 bits.
int run_rastik(std::span<const std::string_view> arguments, graphcore::TextSink& console,
               graphcore::TextSink& out);

}  // namespace rastik
