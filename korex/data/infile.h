// infile: raw text files into the (empty) data set, in free format or
// through a dictionary. The readers take their bytes from a ByteSource, so
// the fuzz targets and benchmarks drive them without files.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korex/data/datafile.h"

namespace korex {

struct Interp;

// Free format: what the command line asked for.
struct FreeFormatRequest {
  std::vector<int> entries;  // variable numbers in order, -1 for a _skip field
  int first = 1;             // raw observations first..last are kept
  int last = 0;
  bool range_given = false;  // without a range the data are read to their end
  bool use_if = false;       // in.if_expr is compiled and holds the condition
  long by_variable = 0;      // n > 0: n values per variable, one variable after another
  bool automatic = false;
};

// Reads the values into the variables of the request (created by the caller,
// no observations yet) and prints the notes. Returns 0, 1 (interrupted) or
// 901 (no room for more observations), keeping what was read; when nothing
// was read the variables from `rollback` on are removed.
[[nodiscard]] int read_free_format(Interp& in, ByteSource& src, const FreeFormatRequest& request, int rollback);

// Opens the data file a dictionary names after "using" (the name as
// written). Returns the source, or null after printing why.
using DataFileOpener = std::function<std::unique_ptr<ByteSource>(Interp& in, const std::string& name)>;

// The dictionary form after the dictionary file is open: reads the
// dictionary (creating its variables), runs the standard parse on the rest
// of the command line (if, in, automatic), then reads the data that follow
// the dictionary or the file it names. Returns 0 or the return code; a
// failure before the data are read leaves no new variable behind.
[[nodiscard]] int infile_dictionary(Interp& in, ByteSource& dictionary, const DataFileOpener& open_data);

// Upper bound of the characters of a data line a dictionary reads.
inline constexpr size_t kMaxDictionaryLine = 3990;

}  // namespace korex
