// Feeds arbitrary bytes to the data-file reader as use and describe using
// would. Whatever a file holds, reading must end with a return code and
// never touch memory outside the reader's buffers; a file that was read
// must survive being written and read again unchanged. Each input is read
// both in the default mode and in large-data mode, where counts past 32,766
// are read and a file is checked against its count before memory is emptied.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/support/fuzz_interpreter.h"
#include "korex/data/datafile.h"
#include "korex/interp/interp.h"

namespace {

std::vector<uint8_t> write_back(korex::Interp& in) {
  korex::MemorySink sink;
  if (korex::store_data_file(in, sink, true) != 0) std::abort();
  return sink.bytes;
}

void read_or_abort(korex::Interp& in, const std::vector<uint8_t>& bytes) {
  korex::MemorySource src(bytes.data(), bytes.size());
  if (korex::load_data_file(in, src, "fuzz.dta", true) != 0) std::abort();
}

void read_file(korex::Interp& in, const uint8_t* data, size_t size) {
  korex::MemorySource src(data, size);
  if (korex::load_data_file(in, src, "fuzz.dta", true) == 0) {
    // Each write and read reverses the order of the value-label sets (the
    // newest is written first), so two rounds give the first image back.
    std::vector<uint8_t> first = write_back(in);
    read_or_abort(in, first);
    read_or_abort(in, write_back(in));
    if (write_back(in) != first) std::abort();
  }
  korex::MemorySource again(data, size);
  (void)korex::describe_data_file(in, again, "fuzz.dta", false, true);
  korex::empty_memory(in, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  read_file(korex_fuzz::interpreter(), data, size);
  read_file(korex_fuzz::large_data_interpreter(), data, size);
  return 0;
}
