#include <string>
#include <vector>

#include "platform/environment.h"
#include "vectik/run.h"

int main(int argc, char** argv) {
  platform::set_program_name(argc > 0 ? argv[0] : "vectik");
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return vectik::run(arguments, graphcore::output_sink(), graphcore::error_sink()) & 0xFF;
}
