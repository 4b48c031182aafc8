// The command table: rows scanned in order, the first match wins, so the
// order decides the abbreviations.
#pragma once
#include <span>
#include <string_view>

#include "korex/commands.h"

namespace korex {

struct CommandRow {
  std::string_view word;
  int minimum;
  CommandHandler handler;  // null for the by prefix, which the loop runs itself
  int argument;
};

std::span<const CommandRow> command_table();
// The first row the typed word matches, or null.
const CommandRow* find_command(std::string_view typed);

}  // namespace korex
