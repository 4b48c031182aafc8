// The keyboard line editor of the terminal: insert and overwrite, the
// history ring, function-key macros, wrapping with ">" past column 79.
#pragma once
#include <string>
#include <vector>

namespace korex {

struct Interp;

inline constexpr int kScreenColumns = 79;

// Edits one line after the prompt already shown at column `start_column`.
// Returns false at the end of input.
bool edit_line(Interp& in, std::string& line, int start_column, int max_length);

}  // namespace korex
