// Runs an R script once on columns of data and reads back the "name value"
// lines it prints. CTest runs every test in its own process, in parallel:
// the files are per process. An empty result means R (or a package the
// script loads) is not there; the callers skip their tests then.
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

struct RColumn {
  std::string name;
  const std::vector<double>* values;
};

inline std::map<std::string, double> run_r(const std::string& tag, const char* script, const std::vector<RColumn>& columns) {
  std::map<std::string, double> values;
  const std::string dir = ::testing::TempDir() + "/korex_" + tag + "_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string csv = dir + "/data.csv", file = dir + "/reference.R", out = dir + "/values.txt";
  {
    std::ofstream f(csv);
    for (size_t c = 0; c < columns.size(); ++c) f << (c ? "," : "") << columns[c].name;
    f << '\n';
    const size_t rows = columns.empty() ? 0 : columns[0].values->size();
    char cell[40];
    for (size_t i = 0; i < rows; ++i) {
      for (size_t c = 0; c < columns.size(); ++c) {
        const double v = (*columns[c].values)[i];
        if (is_missing(v)) std::snprintf(cell, sizeof cell, ".");
        else std::snprintf(cell, sizeof cell, "%.17g", v);
        f << (c ? "," : "") << cell;
      }
      f << '\n';
    }
    std::ofstream(file) << script;
  }
  const std::string command = "Rscript --vanilla " + file + " " + csv + " > " + out + " 2>/dev/null";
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
