// Shared fixtures of the vectik tests: a terse test plotter whose commands
// are easy to read in an output stream, and a way to change its lines.
#pragma once

#include <map>
#include <string>

#include "vectik/byte_source.h"
#include "vectik/description.h"

namespace vectik_test {

// The 38 lines of the test plotter: identity mapping of a 1000 x 1000
// frame (image area 1001), no swap, no mirror, kind 1, six pens.
inline std::map<int, std::string> base_lines() {
  return {
      {1, "VECTIK2.0"},     {2, "Test plotter"},  {3, "="},           {4, "OUT"},
      {5, "'I;'"},          {6, "'E;'"},          {7, "'M%d,%d;'"},   {8, "'C%d;'"},
      {9, "'R%d,%d;'"},     {10, "'W%d,%d,%d;'"}, {11, "'L%s;'"},     {12, "'U;'"},
      {13, "'D;'"},         {14, "'P%d;'"},       {15, "'T%d;'"},     {16, "''"},
      {17, "'X;'"},         {18, "'G;'"},         {19, "'A;'"},       {20, "100 100"},
      {21, "1000 1000"},    {22, "10 10"},        {23, "0 0"},        {24, "1001 1001"},
      {25, "0 0"},          {26, "1 0"},          {27, "0 0"},        {28, "0"},
      {29, "'S0;'"},        {30, "'S1;'"},        {31, "'S2;'"},      {32, "'S3;'"},
      {33, "10 10 10 10"},  {34, "0 8192 0 0"},   {35, "1234567899"}, {36, "1"},
      {37, "1 1"},          {38, "1 6 0"},
  };
}

// The file text with some lines replaced (CR LF line ends).
inline std::string description_text(const std::map<int, std::string>& changes = {}) {
  std::map<int, std::string> lines = base_lines();
  for (const auto& [line, text] : changes) lines[line] = text;
  std::string out;
  for (const auto& [line, text] : lines) out += text + "\r\n";
  return out;
}

// Parses the test plotter with changes; 0 or the reader's code.
inline int load(vectik::Description& d, const std::map<int, std::string>& changes = {}) {
  std::string text = description_text(changes);
  vectik::MemorySource source(text);
  return vectik::read_description(source, d);
}

}  // namespace vectik_test
