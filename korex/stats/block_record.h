// Flat records of fields for the estimation blocks that hold more than a
// matrix (the designs of anova, the factor results): fields are written one
// after another in the machine's order, names as 8 characters and a zero, as
// the store's other blocks are.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace korex {

class RecordWriter {
 public:
  template <typename T>
  void put(T v) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), b, b + sizeof v);
  }
  void name(const std::string& s) {
    char field[9] = {};
    std::strncpy(field, s.c_str(), 8);
    bytes.insert(bytes.end(), field, field + 9);
  }
  std::vector<uint8_t> bytes;
};

// Reads fields back; every read fails once the record is used up.
class RecordReader {
 public:
  RecordReader(const uint8_t* p, int size) : p_(p), left_(size) {}
  template <typename T>
  bool get(T* v) {
    if (left_ < int(sizeof *v)) return false;
    std::memcpy(v, p_, sizeof *v);
    p_ += sizeof *v;
    left_ -= int(sizeof *v);
    return true;
  }
  bool name(std::string* s) {
    if (left_ < 9) return false;
    s->assign(reinterpret_cast<const char*>(p_), strnlen(reinterpret_cast<const char*>(p_), 8));
    p_ += 9;
    left_ -= 9;
    return true;
  }

 private:
  const uint8_t* p_;
  int left_;
};

}  // namespace korex
