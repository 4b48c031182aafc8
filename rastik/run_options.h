// The run options of the printer utility, applied from the command line's
// option list in the order given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphcore/options.h"
#include "graphcore/text_sink.h"
#include "rastik/device_config.h"

namespace rastik {

// Codes of invalid option values.
inline constexpr int kBadTblsize = 506;
inline constexpr int kBadBufsize = 507;
inline constexpr int kBadCopies = 508;
inline constexpr int kBadSymsizeForm = 509;
inline constexpr int kBadSymsizeValue = 701;

struct SymbolSizeOption {
  bool given = false;
  std::string text;        // the last text given, for messages
  bool literal = false;    // "_" followed by a list in final units
  std::string list;        // that list
  bool has_all = false;    // a size for all symbols, in tenths
  int all = 0;
  bool has_one[7] = {};    // sizes for single symbols, in tenths
  int one[7] = {};
};

struct RunOptions {
  const std::string* output = nullptr;  // set options point into the strings below
  const std::string* devfile = nullptr;
  const std::string* inject = nullptr;
  const std::string* layout = nullptr;
  std::string output_text, devfile_text, inject_text, layout_text;
  bool noeject = false, preject = false, debug = false, devmap = false;
  bool nozero = false, nologo = false;
  int copies = 1;
  bool has_auxinit = false;
  std::string auxinit;
  bool has_penmap = false, has_pensize = false;
  std::vector<uint8_t> penmap, pensize;
  int tblsize = 2, bufsize = 1;
  int gphfmt = 0;
  SymbolSizeOption symsize;
  bool has_maximgk = false;
  int maximgk = 0;
};

// Applies the options. Returns 0 or one of the codes above (the message is
// printed at the end of the run).
int apply_options(const std::vector<graphcore::OptionEntry>& options, RunOptions& run);

// The symbol-size list the symsize option asks for (seven stored sizes), or
// kBadSymsizeValue after "Invalid value ... to ... option." on out.
int symsize_list(const SymbolSizeOption& option, uint8_t sizes[7], graphcore::TextSink& out);

}  // namespace rastik
