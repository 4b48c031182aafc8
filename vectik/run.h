// One vectik run: banner, options, plotter description, input and output,
// the plot and its closing messages. Returns the exit status (the caller
// passes its low eight bits on).
#pragma once

#include <string>
#include <vector>

#include "graphcore/text_sink.h"

namespace vectik {

inline constexpr const char* kVersion = "2.05";

// arguments excludes the program name. Messages go to console, or to
// errors when the plot itself goes to standard output.
int run(const std::vector<std::string>& arguments, graphcore::TextSink& console,
        graphcore::TextSink& errors);

}  // namespace vectik
