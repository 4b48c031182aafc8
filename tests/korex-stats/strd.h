// The reference data sets for accuracy (regression and univariate summary
// statistics with certified values): loading a set into a session, fitting
// it with korex and counting the correct significant digits of each
// certified value.
#pragma once
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "korex/stats/regress.h"
#include "tests/korex-stats/stats_fixture.h"

namespace korex::testing {

struct StrdSet {
  std::string name;
  std::vector<std::string> columns;
  std::vector<std::vector<double>> values;  // by column
  std::map<std::string, std::string> cert;
  bool ok = false;
};

inline double to_double(std::string text) {
  for (char& c : text)
    if (c == 'E') c = 'e';
  double x = 0;
  const char* b = text.data();
  if (!text.empty() && text[0] == '+') ++b;
  std::from_chars(b, text.data() + text.size(), x);
  return x;
}

inline StrdSet load_strd(const std::string& dir, const std::string& name) {
  StrdSet s;
  s.name = name;
  std::ifstream csv(dir + "/" + name + ".csv"), cert(dir + "/" + name + ".cert");
  if (!csv || !cert) return s;
  std::string line;
  std::getline(csv, line);
  std::stringstream header(line);
  for (std::string col; std::getline(header, col, ',');) s.columns.push_back(col);
  s.values.resize(s.columns.size());
  while (std::getline(csv, line)) {
    std::stringstream row(line);
    size_t i = 0;
    for (std::string cell; std::getline(row, cell, ',') && i < s.values.size(); ++i) s.values[i].push_back(to_double(cell));
  }
  while (std::getline(cert, line)) {
    size_t eq = line.find(" = ");
    if (eq != std::string::npos) s.cert[line.substr(0, eq)] = line.substr(eq + 3);
  }
  s.ok = !s.values.empty() && !s.values[0].empty();
  return s;
}

// Correct significant digits of `value` against `certified` (the log
// relative error; the absolute error when the certified value is 0), 0..15.
inline double correct_digits(double value, double certified) {
  double err = certified == 0 ? std::fabs(value) : std::fabs(value - certified) / std::fabs(certified);
  if (!(err == err)) return 0;
  if (err == 0) return 15;
  double d = -std::log10(err);
  return d > 0 ? (d > 15 ? 15 : d) : 0;
}

struct DigitsRow {
  std::string statistic;
  double digits;
};

// Fits a regression set: the polynomial sets get their powers of x formed.
// A relative tolerance above 0 replaces the sweep's default (set tol).
inline std::vector<DigitsRow> regression_digits(const StrdSet& set, double relative_tolerance = 0) {
  Session s;
  if (relative_tolerance > 0) {
    s.run("set debug on");
    s.run("set tol 1 " + std::to_string(relative_tolerance));
  }
  s.add("y", set.values[0]);
  std::string command = "quietly regress y";
  int terms = 0;
  if (set.cert.count("polynomial_degree")) {
    int degree = std::stoi(set.cert.at("polynomial_degree"));
    for (int k = 1; k <= degree; ++k) {
      std::vector<double> x(set.values[1].size());
      for (size_t i = 0; i < x.size(); ++i) x[i] = std::pow(set.values[1][i], k);
      std::string name = std::string(1, 'x').append(std::to_string(k));
      s.add(name, x);
      command += " " + name;
    }
    terms = degree;
  } else {
    for (size_t c = 1; c < set.columns.size(); ++c) {
      std::string name = std::string(1, 'x').append(std::to_string(c));
      s.add(name, set.values[c]);
      command += " " + name;
    }
    terms = int(set.columns.size()) - 1;
  }
  const bool intercept = set.cert.count("intercept") == 0 || set.cert.at("intercept") != "false";
  if (!intercept) command += ", noconstant";
  std::vector<DigitsRow> rows;
  if (s.run(command) != 0) return rows;
  Coefficients coef;
  BlockMatrix V;
  RegressSummary sum;
  if (!load_coefficients(s.in, &coef) || !load_matrix(s.in, "x'x", &V) || !load_summary(s.in, &sum)) return rows;
  auto add = [&](const std::string& key, double value) {
    if (set.cert.count(key)) rows.push_back({key, correct_digits(value, to_double(set.cert.at(key)))});
  };
  for (int j = 0; j < int(coef.b.size()); ++j) {
    bool is_constant = intercept && j == int(coef.b.size()) - 1;
    std::string index = std::to_string(is_constant ? 0 : j + 1);
    add("b" + index, coef.b[j]);
    add("sd_b" + index, std::sqrt(sum.s2 * V.at(j, j)));
  }
  (void)terms;
  add("residual_sd", std::sqrt(sum.s2));
  add("r_squared", sum.r2);
  return rows;
}

inline std::vector<DigitsRow> univariate_digits(const StrdSet& set) {
  Session s;
  s.add("y", set.values[0]);
  std::vector<DigitsRow> rows;
  if (s.run("quietly summarize y") != 0) return rows;
  rows.push_back({"sample_mean", correct_digits(s.result(3), to_double(set.cert.at("sample_mean")))});
  rows.push_back({"sample_sd", correct_digits(std::sqrt(s.result(4)), to_double(set.cert.at("sample_sd")))});
  return rows;
}

// A one-way analysis of variance set, fitted by oneway and by anova (the
// certified sums of squares, mean squares, F, R-square and residual standard
// deviation; the anova figures carry the prefix "anova ").
inline std::vector<DigitsRow> anova_digits(const StrdSet& set) {
  Session s;
  s.add("t", set.values[0]);
  s.add("y", set.values[1]);
  std::vector<DigitsRow> rows;
  auto add = [&](const std::string& prefix, const std::string& key, double value) {
    if (set.cert.count(key)) rows.push_back({prefix + key, correct_digits(value, to_double(set.cert.at(key)))});
  };
  if (s.run("quietly oneway y t") != 0) return rows;
  add("", "between_ss", s.result(2));
  add("", "between_ms", s.result(2) / s.result(3));
  add("", "within_ss", s.result(4));
  add("", "within_ms", s.result(4) / s.result(5));
  add("", "f_statistic", s.result(6));
  if (s.run("quietly anova y t") != 0) return rows;
  add("anova ", "between_ss", s.result(2));
  add("anova ", "within_ss", s.result(4));
  add("anova ", "f_statistic", s.result(6));
  add("anova ", "r_squared", s.result(7));
  add("anova ", "residual_sd", s.result(9));
  return rows;
}

inline bool is_anova(const StrdSet& set) { return set.cert.count("procedure") && set.cert.at("procedure").find("Variance") != std::string::npos; }

inline bool is_regression(const StrdSet& set) { return set.cert.count("procedure") && set.cert.at("procedure").find("Regression") != std::string::npos; }

}  // namespace korex::testing
