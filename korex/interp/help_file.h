// The help file and topic texts: reading the indexed, run-length compressed
// help file, looking topics up, and turning stored lines into shown pieces.
//
// Help file layout (integers least significant byte first):
//   0      "ZMX!"
//   4      one byte, not interpreted
//   5      n index entries of 16 bytes: topic offset (32-bit), name (12,
//          zero-terminated); n is the first entry's offset / 16, the first
//          topic starting right after the index
//   ...    topics: records of one length byte L and L stored bytes; inside a
//          record a byte b >= 0x81 stands for b - 0x80 copies of the next
//          byte; a record whose first stored byte is Ctrl-Z ends the topic
//
// Nothing read from a file is trusted: every offset and length is checked
// against the buffer, so a damaged file gives kHelpNotKorexFormat and is never
// read past its end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korex {

inline constexpr int kHelpNotKorexFormat = 610;
inline constexpr int kHelpIndexEntryBytes = 16;
inline constexpr int kHelpIndexStart = 5;
inline constexpr int kHelpNameBytes = 12;
inline constexpr uint8_t kHelpEndOfTopic = 0x1a;  // Ctrl-Z
inline constexpr uint8_t kHelpRunMark = 0x81;      // run-length bytes start here

struct HelpIndexEntry {
  uint32_t offset = 0;
  std::string name;  // as stored (a hidden topic keeps its "!")
};

// Checks the signature and reads the index. Returns 0, or
// kHelpNotKorexFormat for a wrong signature or an index that does not fit.
[[nodiscard]] int read_help_index(const uint8_t* data, size_t size, std::vector<HelpIndexEntry>& index);

// Decodes the topic at `offset` into its lines (run-length bytes expanded).
// Returns 0, or kHelpNotKorexFormat when the offset lies outside the file, a
// record or a run passes the end of the file or of its record, or the file
// ends before the topic's Ctrl-Z record.
[[nodiscard]] int read_help_topic(const uint8_t* data, size_t size, uint32_t offset, std::vector<std::string>& lines);

// Topic lookup: the typed word and each name keep only their letters
// (lowered) and "_". `answer` is the entry that is the one answer, or -1;
// then `candidates` holds the entries to list.
struct HelpLookup {
  int answer = -1;
  std::vector<int> candidates;
};
std::string normalize_topic(std::string_view word);
HelpLookup lookup_help_topic(const std::vector<HelpIndexEntry>& index, std::string_view typed);

// One shown line of a topic: pieces alternating plain and highlighted. A
// leading "." shows as a blank; "^" switches highlighting (not shown), "^^"
// shows one "^". `highlighted` carries the state from line to line.
struct HelpPiece {
  std::string text;
  bool highlighted = false;
};
void split_help_line(std::string_view line, bool& highlighted, std::vector<HelpPiece>& pieces);

// The topic list: names in 5 columns filled column by column, column c
// starting at position 3 + 15c, trailing blanks removed. Hidden names ("!")
// must be left out by the caller; a leading "!" is not printed.
std::vector<std::string> help_topic_columns(const std::vector<std::string>& names);

}  // namespace korex
