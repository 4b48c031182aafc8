// The help command's services, shared with the menus' help pane: the help
// file named by the help setting, and the display of a topic.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korex/interp/help_file.h"

namespace korex {

struct Interp;

inline constexpr size_t kMaxHelpFileBytes = size_t(64) << 20;

struct HelpFile {
  std::vector<uint8_t> bytes;
  std::vector<HelpIndexEntry> index;
};

// Reads the help file of the help setting and its index. Returns 0, or 601
// (cannot be opened) or 610 (not a help file), after the file message.
[[nodiscard]] int load_help_file(Interp& in, HelpFile& help);

// Shows lines as a topic: display threshold 0 for the duration, a line end,
// the lines at level 1 (highlighted pieces at level 4) on the screen only,
// a line end. "b" at a pause goes back a page. Returns 0, or 1 when the
// interrupt flag ended it.
int show_help_lines(Interp& in, const std::vector<std::string>& lines);

// Shows the topic of an index entry; 0, 1 (interrupted) or 610 after the
// file message when the topic is damaged.
int show_help_topic(Interp& in, const HelpFile& help, int entry);

// The lines of a plain-text topic file (LF ends a line, CR dropped).
void split_topic_file(const std::vector<uint8_t>& bytes, std::vector<std::string>& lines);

// At start-up: looks for the help file along the current folder, PATH and
// korex's home folder and keeps the name found in the help setting.
void find_help_file(Interp& in);

}  // namespace korex
