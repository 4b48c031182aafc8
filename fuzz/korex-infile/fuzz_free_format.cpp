// Arbitrary bytes as a free-format raw file. The first byte picks the
// reading (by observation or by variable, a range, automatic labels); the
// rest is the file. Reading must end with a return code, keep the data set
// within its capacity and every string within its width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/support/fuzz_interpreter.h"
#include "korex/data/datafile.h"
#include "korex/data/infile.h"
#include "korex/interp/interp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  korex::Interp& in = korex_fuzz::interpreter();
  const uint8_t mode = data[0];
  korex::DataSet& ds = in.data;
  ds.new_variable("a", korex::kTypeFloat);
  ds.new_variable("s", korex::string_type(6));
  ds.new_variable("b", korex::kTypeInt);
  std::strcpy(ds.var(1).value_label, "la");
  std::strcpy(ds.var(3).value_label, "lb");
  korex::FreeFormatRequest r;
  r.entries = {1, 2, -1, 3};
  r.automatic = mode & 1;
  r.by_variable = (mode >> 1) & 3 ? ((mode >> 1) & 3) * 7 : 0;
  if (mode & 8) {
    r.range_given = true;
    r.first = 1 + ((mode >> 4) & 3);
    r.last = r.first + ((mode >> 6) & 3);
  }
  korex::MemorySource src(data + 1, size - 1);
  int rc = korex::read_free_format(in, src, r, 0);
  if (rc != 0 && rc != 1 && rc != 901) std::abort();
  if (ds.N >= ds.max_observations()) std::abort();
  char buf[96];
  for (int i = 1; i <= ds.N && ds.K == 3; ++i) {
    ds.get_string(2, i, buf);
    if (std::strlen(buf) > 6) std::abort();
  }
  korex::empty_memory(in, true);
  return 0;
}
