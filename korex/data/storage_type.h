// Storage types of variables and their codes (the codes are also what data
// files store), widths, names and missing-value codes.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

namespace korex {

// The missing value ".": 2^333. It compares greater than every number.
inline constexpr double kMissing = 1.7498005798264095e+100;
// The missing code of a float cell: 2^127.
inline constexpr float kFloatMissing = 1.7014118346046923e+38f;

inline constexpr uint8_t kTypeByte = 'b';
inline constexpr uint8_t kTypeInt = 'i';
inline constexpr uint8_t kTypeLong = 'l';
inline constexpr uint8_t kTypeFloat = 'f';
inline constexpr uint8_t kTypeDouble = 'd';
inline constexpr int kMaxStringWidth = 80;
inline constexpr uint8_t kTypeStr1 = 128;  // strN has code 127 + N

inline constexpr int8_t kByteMissing = 127;
inline constexpr int16_t kIntMissing = 32767;
inline constexpr int32_t kLongMissing = 2147483647;

constexpr bool is_string_type(uint8_t code) { return code >= kTypeStr1 && code <= 127 + kMaxStringWidth; }
constexpr uint8_t string_type(int n) { return uint8_t(127 + n); }
// Only the missing value itself is missing; larger doubles are ordinary numbers.
constexpr bool is_missing(double x) { return x == kMissing; }

// Width of a cell in bytes: 1, 2, 4, 4, 8 for b, i, l, f, d; N for strN; 0 if unknown.
int type_width(uint8_t code);
// "byte", "int", "long", "float", "double" or "strN". Writes into buf (>= 7 bytes).
const char* type_name(uint8_t code, char* buf);
// The type code of a type word, or 0 when the word is not one.
uint8_t parse_type(std::string_view word);
// True when the code is one of the storage types a file may carry.
bool is_valid_type(uint8_t code);

// Narrowing of a double to a cell type (the rules of put_number), exposed for
// the kernels that compute in cells directly.
double narrow_to_type(uint8_t code, double x);

// The float cell narrow_to_type stores for x: below 2^-120 in magnitude
// (zeros included) +0, from 2^125 on (the missing value, infinities) and
// for NaN the float missing code, else x rounded to float.
inline float float_cell(double x) {
  const double m = x < 0 ? -x : x;
  return m < 0x1p-120 ? 0.0f : m < 0x1p125 ? float(x) : kFloatMissing;
}

// The value of a numeric cell of type `code` at p (in memory's byte order):
// the type's missing code reads as the missing value. Strings and unknown
// codes read as missing.
inline double cell_number(uint8_t code, const uint8_t* p) {
  switch (code) {
    case kTypeDouble: {
      double x;
      std::memcpy(&x, p, 8);
      return x;
    }
    case kTypeFloat: {
      float f;
      std::memcpy(&f, p, 4);
      return f == kFloatMissing ? kMissing : double(f);
    }
    case kTypeLong: {
      int32_t n;
      std::memcpy(&n, p, 4);
      return n == kLongMissing ? kMissing : double(n);
    }
    case kTypeInt: {
      int16_t n;
      std::memcpy(&n, p, 2);
      return n == kIntMissing ? kMissing : double(n);
    }
    case kTypeByte: {
      int8_t n = int8_t(*p);
      return n == kByteMissing ? kMissing : double(n);
    }
    default: return kMissing;
  }
}

}  // namespace korex
