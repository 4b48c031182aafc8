/*
 * Turns the raw bytes of a help file into an index and topic lines, finds the entry meant by a
 * typed word, and prepares text for display. The index is read first and supplies the offset from
 * which a topic is decoded; each decoded line is then split into plain and highlighted pieces. The
 * functions keep no state between calls, so the caller holds the bytes and carries the
 * highlighting from line to line.
 */
#include "korex/interp/help_file.h"

#include <cstring>

#include "korex/interp/little_endian.h"

namespace korex {

namespace {

constexpr int kListColumns = 5;
constexpr int kListFirstColumn = 3;
constexpr int kListColumnWidth = 15;

}  // namespace

int read_help_index(const uint8_t* data, size_t size, std::vector<HelpIndexEntry>& index) {
  index.clear();
  const size_t first_entry_end = size_t(kHelpIndexStart + kHelpIndexEntryBytes);
  if (size < first_entry_end || std::memcmp(data, "ZMX!", 4) != 0) return kHelpNotKorexFormat;
  // The first topic starts at 5 + 16n, and the division drops the 5: with three entries the offset
  // is 53, and 53 / 16 = 3.
  const size_t n = get32u(data + kHelpIndexStart) / kHelpIndexEntryBytes;
  // The index must fit in the file (n is at least 1: the entry just read).
  if (n == 0 || n > (size - kHelpIndexStart) / kHelpIndexEntryBytes) return kHelpNotKorexFormat;
  index.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* e = data + kHelpIndexStart + i * kHelpIndexEntryBytes;
    index[i].offset = get32u(e);
    const char* name = reinterpret_cast<const char*>(e + 4);
    // A name that fills all 12 bytes has no terminating zero, so the length is bounded. Topic
    // offsets are stored unchecked here; read_help_topic checks them.
    index[i].name.assign(name, strnlen(name, kHelpNameBytes));
  }
  return 0;
}

int read_help_topic(const uint8_t* data, size_t size, uint32_t offset, std::vector<std::string>& lines) {
  lines.clear();
  size_t at = offset;
  for (;;) {
    if (at >= size) return kHelpNotKorexFormat;  // the file ends before the Ctrl-Z record
    const size_t length = data[at++];
    // Comparing with the bytes left, rather than adding to `at`, cannot overflow; `at` is at most
    // `size` here.
    if (length > size - at) return kHelpNotKorexFormat;
    const uint8_t* record = data + at;
    at += length;
    if (length > 0 && record[0] == kHelpEndOfTopic) return 0;
    // A record of length zero still adds a line, which is how blank lines are stored.
    std::string& line = lines.emplace_back();
    for (size_t i = 0; i < length; ++i) {
      const uint8_t b = record[i];
      if (b < kHelpRunMark) {
        line.push_back(char(b));
        continue;
      }
      if (i + 1 >= length) return kHelpNotKorexFormat;  // a run without its byte
      // The bytes 'A', 0x83, '-' expand to "A---", as 0x83 - 0x80 = 3. The increment skips the
      // repeated byte, which must not be read as a mark itself.
      line.append(size_t(b - 0x80), char(record[++i]));
    }
  }
}

std::string normalize_topic(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (char c : word) {
    if (c >= 'A' && c <= 'Z') out.push_back(char(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || c == '_') out.push_back(c);
  }
  return out;
}

// Shortens the typed word from its end until something matches. With "regress" and "replace",
// "regrx" matches nothing, then "regr" settles on "regress". An exact match wins at once, the
// first one if names repeat.
HelpLookup lookup_help_topic(const std::vector<HelpIndexEntry>& index, std::string_view typed) {
  HelpLookup result;
  std::vector<std::string> names;
  names.reserve(index.size());
  for (const HelpIndexEntry& e : index) names.push_back(normalize_topic(e.name));
  std::string word = normalize_topic(typed);
  for (;;) {
    int abbreviations = 0, abbreviated = -1;
    result.candidates.clear();
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string& name = names[i];
      if (name == word) {
        result.answer = int(i);
        result.candidates.assign(1, int(i));
        return result;
      }
      if (name.compare(0, word.size(), word) == 0) {
        ++abbreviations;
        abbreviated = int(i);
        result.candidates.push_back(int(i));
      } else if (word.compare(0, name.size(), name) == 0) {
        result.candidates.push_back(int(i));
      }
    }
    // An empty word is a prefix of every name, so the loop ends here at the latest and pop_back
    // never meets an empty string.
    if (!result.candidates.empty() || word.empty()) {
      if (abbreviations == 1) result.answer = abbreviated;
      else if (result.candidates.size() == 1) result.answer = result.candidates[0];
      return result;
    }
    word.pop_back();
  }
}

void split_help_line(std::string_view line, bool& highlighted, std::vector<HelpPiece>& pieces) {
  pieces.clear();
  std::string current;
  // Runs before the state is switched, so the collected text keeps the state it was read under: "a
  // ^b^ c" gives plain "a ", highlighted "b" and plain " c".
  auto flush = [&] {
    if (!current.empty()) pieces.push_back({current, highlighted});
    current.clear();
  };
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (i == 0 && c == '.') {
      current.push_back(' ');
    } else if (c == '^') {
      if (i + 1 < line.size() && line[i + 1] == '^') {
        current.push_back('^');
        ++i;
      } else {
        flush();
        highlighted = !highlighted;
      }
    } else {
      current.push_back(c);
    }
  }
  flush();
}

std::vector<std::string> help_topic_columns(const std::vector<std::string>& names) {
  std::vector<std::string> rows;
  const size_t n = names.size();
  // Rounds up: 12 names need 3 rows, and the first row shows names 0, 3, 6 and 9.
  const size_t row_count = (n + kListColumns - 1) / kListColumns;
  for (size_t r = 0; r < row_count; ++r) {
    std::string row;
    for (size_t c = 0; c < size_t(kListColumns); ++c) {
      size_t k = c * row_count + r;
      if (k >= n) break;
      std::string_view name = names[k];
      if (!name.empty() && name[0] == '!') name.remove_prefix(1);
      size_t at = size_t(kListFirstColumn) + c * size_t(kListColumnWidth);
      // Pads to the column start; a name that ran past it is followed by one blank instead, so two
      // names never join.
      if (row.size() < at) row.append(at - row.size(), ' ');
      else if (!row.empty()) row.push_back(' ');
      row.append(name);
    }
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace korex
