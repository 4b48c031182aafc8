/*
 * Converts storage type codes to cell widths and words and back, and fits a double to what a cell
 * of a type can hold. A string code is 127 plus its width, so the functions share that arithmetic
 * and the is_string_type range check. Width 0 and parsed code 0 both mean "no such type".
 * Narrowing returns a double, with kMissing for what the cell cannot hold.
 */
#include "korex/data/storage_type.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace korex {

int type_width(uint8_t code) {
  switch (code) {
    case kTypeByte: return 1;
    case kTypeInt: return 2;
    case kTypeLong: return 4;
    case kTypeFloat: return 4;
    case kTypeDouble: return 8;
    default: return is_string_type(code) ? code - 127 : 0;
  }
}

const char* type_name(uint8_t code, char* buf) {
  switch (code) {
    case kTypeByte: std::strcpy(buf, "byte"); break;
    case kTypeInt: std::strcpy(buf, "int"); break;
    case kTypeLong: std::strcpy(buf, "long"); break;
    case kTypeFloat: std::strcpy(buf, "float"); break;
    case kTypeDouble: std::strcpy(buf, "double"); break;
    default:
      // The longest string name, "str80", takes 6 bytes with its NUL; "double" fills all 7.
      if (is_string_type(code)) std::snprintf(buf, 7, "str%d", code - 127);
      else std::strcpy(buf, "?");
  }
  return buf;
}

uint8_t parse_type(std::string_view w) {
  if (w == "byte") return kTypeByte;
  if (w == "int") return kTypeInt;
  if (w == "long") return kTypeLong;
  if (w == "float") return kTypeFloat;
  if (w == "double") return kTypeDouble;
  // At most two digits follow, so n cannot overflow; "str80" gives 207, while "str0" and "str81"
  // end in 0.
  if (w.size() > 3 && w.size() <= 5 && w.substr(0, 3) == "str") {
    int n = 0;
    for (char c : w.substr(3)) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    if (n > 0 && n <= kMaxStringWidth) return string_type(n);
  }
  return 0;
}

bool is_valid_type(uint8_t code) {
  return code == kTypeByte || code == kTypeInt || code == kTypeLong || code == kTypeFloat ||
         code == kTypeDouble || is_string_type(code);
}

// The unbiased binary exponent: 2^e <= |x| < 2^(e+1); -1023 for 0.
static int binary_exponent(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  // The mask drops the sign bit; infinities give 1024, so the upper limits in narrow_to_type catch
  // them.
  return int((bits >> 52) & 0x7ff) - 1023;
}

double narrow_to_type(uint8_t code, double x) {
  if (std::isnan(x)) return kMissing;
  int e = binary_exponent(x);
  switch (code) {
    case kTypeDouble: return x;
    case kTypeFloat:
      if (e < -120) return 0.0;
      if (e > 124) return kMissing;
      return double(float(x));
    case kTypeLong: return e >= 31 ? kMissing : std::trunc(x) == 2147483647.0 ? kMissing : std::trunc(x);
    case kTypeInt: return e >= 15 ? kMissing : std::trunc(x) == 32767.0 ? kMissing : std::trunc(x);
    // A byte keeps -127 to 126: 127.5 truncates to the missing code 127, and -128 has exponent 7.
    case kTypeByte: return e >= 7 ? kMissing : std::trunc(x) == 127.0 ? kMissing : std::trunc(x);
    default: return x;
  }
}

}  // namespace korex
