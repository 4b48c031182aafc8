// Little-endian fields of the stored blocks and the help and menu files.
#pragma once

#include <cstdint>

namespace korex {

inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline int16_t get16s(const uint8_t* p) { return int16_t(get16(p)); }
inline uint32_t get32u(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t get32(const uint8_t* p) { return int32_t(get32u(p)); }
inline void put16(uint8_t* p, unsigned v) {
  p[0] = uint8_t(v & 0xff);
  p[1] = uint8_t((v >> 8) & 0xff);
}

}  // namespace korex
