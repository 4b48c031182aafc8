// Feeds arbitrary bytes to merge and append as their using file. The first
// byte picks the command (merge by a key, merge by position, append); the
// rest is the file. Whatever it holds, the command must end with a return
// code, and a refused file must leave memory exactly as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/support/fuzz_interpreter.h"
#include "korex/data/datafile.h"
#include "korex/interp/command_loop.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace {

using korex_fuzz::interpreter;

void run(korex::Interp& in, const std::string& line) {
  in.tok.set_line(line);
  korex::take_command_word(in);
  in.return_code = korex::dispatch(in);
}

// A master of four observations keyed by a sorted id, with a string.
void make_master(korex::Interp& in) {
  korex::empty_memory(in, true);
  for (const char* line : {"set obs 4", "generate int id = _n * 2", "generate str3 s = \"ab\"", "generate y = -_n",
                           "sort id"})
    run(in, line);
}

std::string image(korex::Interp& in) {
  korex::MemorySink sink;
  if (korex::store_data_file(in, sink, true) != 0) std::abort();
  std::string labels;
  for (korex::BlockId b = in.store.next(korex::kNoBlock, 0, true); b != korex::kNoBlock; b = in.store.next(b, 0, true))
    labels += std::string(in.store.name(b)) + "/" + std::to_string(in.store.kind(b)) + ";";
  return std::string(sink.bytes.begin(), sink.bytes.end()) + labels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const std::string file = "/tmp/korex_fuzz_using_" + std::to_string(getpid()) + ".dta";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) std::abort();
  if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  korex::Interp& in = interpreter();
  make_master(in);
  const std::string before = image(in);
  static const char* const commands[] = {"merge id using ", "merge using ", "append using "};
  run(in, commands[data[0] % 3] + file);
  if (in.return_code != 0 && image(in) != before) std::abort();
  return 0;
}
