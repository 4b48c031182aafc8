// Arbitrary bytes as a dictionary file with its data. A "using" file named
// by the dictionary reads the same bytes again (no file is ever opened).
// Reading must end with a return code; a failure before the data leaves no
// variable behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/support/fuzz_interpreter.h"
#include "korex/data/datafile.h"
#include "korex/data/infile.h"
#include "korex/interp/interp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korex::Interp& in = korex_fuzz::interpreter();
  in.tok.set_line("");
  korex::MemorySource src(data, size);
  korex::DataFileOpener same_bytes = [&](korex::Interp&, const std::string&) -> std::unique_ptr<korex::ByteSource> {
    return std::make_unique<korex::MemorySource>(data, size);
  };
  int rc = korex::infile_dictionary(in, src, same_bytes);
  if (rc == 0 && in.data.K == 0) std::abort();
  if (in.data.N >= in.data.max_observations()) std::abort();
  korex::empty_memory(in, true);
  return 0;
}
