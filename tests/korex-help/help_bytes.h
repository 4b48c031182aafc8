// Help files written byte by byte, independently of the help compiler.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace help_test {

inline void put32(std::string& s, uint32_t v) {
  for (int k = 0; k < 4; ++k) s.push_back(char((v >> (8 * k)) & 0xff));
}

// Topics given as their stored records (already run-length coded); each
// topic gets its Ctrl-Z record appended unless `end_marks` is false.
inline std::string help_file_bytes(const std::vector<std::pair<std::string, std::vector<std::string>>>& topics,
                                   bool end_marks = true) {
  std::vector<std::string> bodies;
  for (const auto& t : topics) {
    std::string body;
    for (const std::string& r : t.second) {
      body.push_back(char(r.size()));
      body += r;
    }
    if (end_marks) body += std::string("\x01\x1a", 2);
    bodies.push_back(body);
  }
  std::string s = "ZMX!";
  s.push_back('\0');
  uint32_t at = uint32_t(5 + 16 * topics.size());
  for (size_t i = 0; i < topics.size(); ++i) {
    put32(s, at);
    std::string name = topics[i].first;
    name.resize(12, '\0');
    s += name;
    at += uint32_t(bodies[i].size());
  }
  for (const std::string& b : bodies) s += b;
  return s;
}

}  // namespace help_test
