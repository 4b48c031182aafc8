// rastik: prints graph files on dot-matrix and raster printers.
#include <string_view>
#include <vector>

#include "graphcore/text_sink.h"
#include "platform/environment.h"
#include "rastik/driver.h"

int main(int argc, char** argv) {
  platform::set_program_name(argc > 0 ? argv[0] : "rastik");
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  int code = rastik::run_rastik(arguments, graphcore::error_sink(), graphcore::output_sink());
  return code & 0xFF;
}
