// Any bytes as a plotter description: the reader must end with a code,
// never touch memory outside its buffers, and every template it accepts
// must expand safely with the arguments its field is given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vectik/byte_source.h"
#include "vectik/command_format.h"
#include "vectik/description.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  vectik::MemorySource source(text);
  vectik::Description d;
  int rc = vectik::read_description(source, d);
  if (rc != 0) return 0;
  const int ints[5] = {-32768, 32767, 0, 65, -1};
  std::string_view strings[1] = {"text"};
  std::string out;
  for (int f = vectik::kInit; f <= vectik::kShade3; ++f) {
    if (f >= vectik::kScale && f <= vectik::kSymbolSizes) continue;
    out.clear();
    vectik::expand_template(d.strings[f], ints, strings, out);
  }
  return 0;
}
