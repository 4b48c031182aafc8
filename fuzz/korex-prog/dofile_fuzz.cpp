// The do-file reader on arbitrary bytes: comments, quotes, #delimit, tabs,
// control bytes, overlong lines. Every line it hands out must fit the line
// buffer; nothing may crash or read outside its buffers. The lines are only
// read, never run (a fuzzer must not erase files or start shells).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "korex/interp/dofile.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"
#include "korex/interp/tokenizer.h"
#include "platform/files.h"

namespace {

korex::Interp& interpreter() {
  static korex::Interp* in = [] {
    auto* p = new korex::Interp;
    korex::StartupOptions options;
    korex::start_interpreter(*p, options, false);
    return p;
  }();
  return *in;
}

const std::string& scratch_name() {
  static const std::string name = "/tmp/korex-dofile-fuzz-" + std::to_string(getpid()) + ".do";
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korex::Interp& in = interpreter();
  platform::File out;
  if (platform::create_file(scratch_name(), out) != 0) return 0;
  size_t written = 0;
  platform::write_file(out, data, size, &written);
  platform::close_file(out);
  platform::File file;
  if (platform::open_read(scratch_name(), file) != 0) return 0;
  in.delimit_semicolon = false;
  korex::DoFileSource source(file);
  std::string line;
  for (int lines = 0; lines < 100000 && source.read(in, line); ++lines) {
    if (line.size() >= size_t(korex::kLineBufferSize)) __builtin_trap();
  }
  return 0;
}
