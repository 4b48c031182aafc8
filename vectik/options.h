// The command line: "vectik infile [/options]". Every argument beginning
// with "/" is an option: one letter (either case) and, for most, a value
// written right after it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "graphcore/text_sink.h"
#include "vectik/description.h"

namespace vectik {

// Figure-size flags.
inline constexpr int kFigLiteral = 1;
inline constexpr int kFigAllSize = 2;
inline constexpr int kFigPerShape = 4;

struct Options {
  std::string output_name;
  std::string device_name;
  std::string inject_name;
  std::string pen_map;       // replaces line 35
  std::string figure_sizes;  // replaces line 28
  std::string thickness;     // replaces line 36
  std::array<int, 7> symbol_sizes{};
  int all_size = 0;
  int figure_flags = 0;
  int copies = 1;
  int graph_format = 0;  // 0 automatic, 1 native order, 2 swapped
  bool nologo = false;
  int vertical_percent = 0;  // 0 means 100
  int horizontal_percent = 0;
  int text_percent = 0;
  int dot_size = 0;  // 0 none, -1 from the pen width, else the size
  bool debug = false;
  bool xtra = false;
  bool eject_before = false;
  bool no_eject = false;
  std::vector<std::string> files;  // the non-option arguments
};

// Applies one "/..." argument. Returns 0, or the exit code after printing
// the message.
int parse_option(const std::string& argument, Options& options, graphcore::TextSink& console);

// Parses every argument in order, stopping at the first error.
int parse_arguments(const std::vector<std::string>& arguments, Options& options,
                    graphcore::TextSink& console);

// Puts the pen map, figure sizes, thickness and dot size into the
// description (steps 1-3 and 6 of applying the options). Returns 0 or the
// exit code after printing the message.
int apply_to_description(const Options& options, Description& d, graphcore::TextSink& console);

}  // namespace vectik
