// Runs an R script once on data the test writes as CSV text and reads back
// the "name value" lines it prints. The files live in a folder of their own
// per process (CTest runs every test in its own process, in parallel).
// Empty when Rscript, or a package the script loads, is not there; the
// callers skip their tests then.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "korex/data/dataset.h"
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

struct RColumn {
  std::string name;
  const std::vector<double>* values;
};

// The same on named columns of doubles, missing values written as ".".
inline std::map<std::string, double> run_r(const std::string& tag, const char* script, const std::vector<RColumn>& columns) {
  std::string text;
  for (size_t c = 0; c < columns.size(); ++c) text += (c ? "," : "") + columns[c].name;
  text += '\n';
  const size_t rows = columns.empty() ? 0 : columns[0].values->size();
  char cell[40];
  for (size_t i = 0; i < rows; ++i) {
    for (size_t c = 0; c < columns.size(); ++c) {
      const double v = (*columns[c].values)[i];
      if (is_missing(v)) std::snprintf(cell, sizeof cell, ".");
      else std::snprintf(cell, sizeof cell, "%.17g", v);
      text += (c ? "," : "");
      text += cell;
    }
    text += '\n';
  }
  return run_r_reference(tag, text, script);
}

}  // namespace korex::testing
