// The keyboard as a source of command lines: the line editor on a terminal,
// or plain lines from standard input in batch (each shown as ". ", the line
// and a line end). Reader commands (#review, unknown #words) are handled here.
#pragma once
#include <memory>
#include <string>

#include "korex/interp/interp.h"

namespace korex {

std::unique_ptr<LineSource> make_keyboard_source(bool terminal);

// Reads one line from the keyboard for a command that asks for input
// (display _request, program define at the keyboard): the prompt-less line
// editor on a terminal, a plain line in batch. False at the end of input.
bool read_keyboard_line(Interp& in, std::string& line, int max_length);

// #review [a [b]]
void review_history(Interp& in, std::string_view arguments);

}  // namespace korex
