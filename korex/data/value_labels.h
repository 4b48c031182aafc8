// Value-label sets: blocks of kind 1 holding n (16-bit), n 16-bit values and
// n labels of 8 bytes each (NUL-padded); the block's length field is n.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korex {

struct Interp;

inline constexpr int kMaxValueLabels = 500;
inline constexpr int kMaxLabelText = 8;

// One entry of a set: the value and its label (NUL-terminated, at most 8
// characters).
struct ValueLabel {
  int16_t value = 0;
  char text[kMaxLabelText + 1] = {};
  std::string_view label() const { return text; }
  void set_label(std::string_view s);
};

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

// True when a set of that name exists.
bool value_label_set_exists(const Interp& in, std::string_view set_name);
// The entries of a set in their stored order; false (and `out` empty) when
// there is no such set.
bool load_value_labels(const Interp& in, std::string_view set_name, std::vector<ValueLabel>& out);
// Replaces the set (creating it) by `entries`. Returns 0, or 950 when the
// store refused the block (it has said why); the old set is then kept.
// REQUIRES: entries.size() <= kMaxValueLabels, set_name 1..8 characters.
[[nodiscard]] int store_value_labels(Interp& in, std::string_view set_name, const std::vector<ValueLabel>& entries);
// Deletes the set if it exists.
void drop_value_labels(Interp& in, std::string_view set_name);

}  // namespace korex
