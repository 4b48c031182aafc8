// Runs an R script once on data the test writes as CSV text and reads back
// the "name value" lines it prints. The files live in a folder of their own
// per process (CTest runs every test in its own process, in parallel).
// Empty when Rscript, or a package the script loads, is not there.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/korex-stats/strd.h"

namespace korex::testing {

inline std::map<std::string, double> run_r_reference(const std::string& tag, const std::string& csv_text, const char* script) {
  std::map<std::string, double> values;
  const std::string dir = ::testing::TempDir() + "/korex_" + tag + "_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string csv = dir + "/data.csv", program = dir + "/reference.R", out = dir + "/values.txt";
  std::ofstream(csv) << csv_text;
  std::ofstream(program) << script;
  const std::string command = "Rscript --vanilla " + program + " " + csv + " > " + out + " 2>/dev/null";
  if (std::system(command.c_str()) == 0) {
    std::ifstream f(out);
    std::string name, value;
    while (f >> name >> value) values[name] = to_double(value);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return values;
}

}  // namespace korex::testing
