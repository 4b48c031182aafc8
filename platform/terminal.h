// The text console: whether the standard streams are terminals, raw key
// input for the line editor, and the screen's buffered output.
#pragma once
#include <cstddef>
#include <string_view>

namespace platform {

bool stdin_is_terminal();
bool stdout_is_terminal();

// Screen output is buffered; flush before waiting for a key and at exit.
void screen_write(const char* bytes, std::size_t n);
void screen_flush();

}  // namespace platform
