// Arbitrary bytes as a dictionary file with its data. A "using" file named
// by the dictionary reads the same bytes again (no file is ever opened).
// Reading must end with a return code; a failure before the data leaves no
// variable behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "korex/data/datafile.h"
#include "korex/data/infile.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace {

korex::Interp& interpreter() {
  static korex::Interp* in = [] {
    auto* p = new korex::Interp;
    p->console.screen.sink = [](const char*, size_t) {};
    korex::StartupOptions options;
    if (korex::start_interpreter(*p, options, false) != 0) std::abort();
    return p;
  }();
  return *in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korex::Interp& in = interpreter();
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
