// Packing the fields of an estimation record into block bytes and back, in
// the machine's order, each field right after the one before.
#pragma once
#include <cstdint>
#include <cstring>

namespace korex {

template <typename T>
void put(uint8_t*& p, T v) {
  std::memcpy(p, &v, sizeof v);
  p += sizeof v;
}
template <typename T>
void get(const uint8_t*& p, T* v) {
  std::memcpy(v, p, sizeof *v);
  p += sizeof *v;
}

}  // namespace korex
