// Typed values of the dot-matrix utility's options and device-file
// keywords, parsed from their text into bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace graphcore {

// Value type codes (stored in tables; never renumbered).
enum class ValueType : std::uint8_t {
  byte_list = 0,        // count byte, then the bytes
  word_list = 1,        // 16-bit words (least significant byte first)
  text = 2,             // zero-terminated text
  digit_list = 3,       // count byte, then one byte per digit
  fixed_byte_list = 4,  // the bytes only
  name_list = 5,        // count byte, then zero-terminated names
  tenths_list = 10,     // count byte, then the numbers divided by 10
  flag = 255,           // no value allowed
};

inline constexpr int kInvalidValue = -1;
inline constexpr int kTooFewValues = -2;

// Parses text as the type into dest (at most space bytes). minimum and
// maximum bound the number of values (bytes for byte lists, characters for
// text and name lists); a maximum of 0 means no limit but the space.
// Returns the number of bytes stored, kInvalidValue or kTooFewValues.
int parse_value(ValueType type, std::string_view text, std::uint8_t* dest, int minimum,
                int maximum, int space);

// The n-th (0-based) name of a stored name list, or an empty view when the
// list is shorter.
std::string_view name_list_entry(const std::uint8_t* stored, int stored_size, int n);
// The n-th word of a stored word list.
std::int16_t word_list_entry(const std::uint8_t* stored, int n);

}  // namespace graphcore
