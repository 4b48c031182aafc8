// Feeds arbitrary bytes to the help-file reader as help would: the index,
// every topic, a lookup and the display of the first topic that reads.
// Whatever the file holds, reading ends with a return code and never reads
// past the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "korex/interp/help.h"
#include "korex/interp/help_file.h"
#include "korex/interp/interp.h"
#include "fuzz/support/fuzz_interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The file is copied so that a read past its end is caught exactly.
  std::vector<uint8_t> file(data, data + size);
  std::vector<korex::HelpIndexEntry> index;
  if (korex::read_help_index(file.data(), file.size(), index) != 0) return 0;
  if (index.size() > 4096) index.resize(4096);
  std::vector<std::string> lines;
  bool shown = false;
  for (const korex::HelpIndexEntry& e : index) {
    if (korex::read_help_topic(file.data(), file.size(), e.offset, lines) != 0) continue;
    if (!shown) {
      (void)korex::show_help_lines(korex_fuzz::interpreter(), lines);
      shown = true;
    }
  }
  std::string typed = index[0].name.substr(0, 3) + "x";
  korex::HelpLookup found = korex::lookup_help_topic(index, typed);
  if (found.answer >= int(index.size())) std::abort();
  for (int c : found.candidates)
    if (c < 0 || c >= int(index.size())) std::abort();
  return 0;
}
