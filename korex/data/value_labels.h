// Value-label sets: blocks of kind 1 holding n (16-bit), n 16-bit values and
// n labels of 8 bytes each (NUL-padded); the block's length field is n.
#pragma once
#include <string>
#include <string_view>

namespace korex {

struct Interp;

inline constexpr int kMaxValueLabels = 500;

// The label of value x in set `set_name`, when the set exists, x is an
// integer value it lists. Writes up to 8 characters and a NUL into out.
bool find_value_label(const Interp& in, std::string_view set_name, double x, char* out);
// The value the set gives to `label` (first match), when there is one.
bool find_labelled_value(const Interp& in, std::string_view set_name, std::string_view label, double* value);
// Adds or replaces the entry of `value` (an integer of 16 bits) in the set,
// creating the set when it does not exist; the label is cut to 8 characters.
// Returns 0, 134 past 500 entries, 198 for a value that is not such an
// integer, or 950 when the store has no room (the old set is then kept).
int put_value_label(Interp& in, std::string_view set_name, double value, std::string_view label);

}  // namespace korex
