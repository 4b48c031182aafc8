// Device-file texts that carry a number: the copy-count request and the
// count of a graphics line written as a format with one integer field.
//
// The texts come from device files written by users, so they are never
// handed to the C library as formats. A text is accepted when it holds
// literal bytes, "%%", and at most one integer field made of flags, a
// width, a precision and a length letter followed by d, i, u, x, X, o or
// c; anything that could read or write other memory ("%s", "%n", "%*d", a
// second field, ...) is refused when the device file is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rastik {

// True when the text (up to its first zero byte or its end) is a safe
// format.
bool is_safe_count_format(const uint8_t* text, size_t size);

// Formats the text with the value, at most `limit` bytes, stopping at the
// first zero byte of the result. The text must be safe.
std::string format_count(const uint8_t* text, size_t size, long value, size_t limit);

}  // namespace rastik
