// Command-line option scanner of the dot-matrix utility:
//
//   rastik file [/letter-option] ... [file ...] [, named[(value)] ...]
//
// Letter options follow "/" anywhere among the file names; named options
// follow a ",". Named options match a table row by abbreviation; letter
// options by their letter. Per-image options hand out one value per file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graphcore/byte_reader.h"
#include "graphcore/text_sink.h"
#include "graphcore/values.h"

namespace graphcore {

struct OptionRow {
  std::string_view name;
  char letter;
  int abbreviation;  // shortest accepted prefix of name
  ValueType type;
  int minimum;
  int maximum;
};

// The dot-matrix utility's options. Order matters: it is the search order
// of named options.
inline constexpr OptionRow kRastikOptions[] = {
    {"devmap", 'M', 6, ValueType::flag, 0, 0},
    {"bdevfile", 'B', 1, ValueType::text, 0, 64},
    {"devfile", 'D', 1, ValueType::text, 0, 64},
    {"adevfile", 'A', 4, ValueType::text, 0, 64},
    {"layout", 'L', 1, ValueType::text, 0, 11},
    {"inject", 'I', 3, ValueType::text, 0, 64},
    {"imageid", 'W', 1, ValueType::name_list, 0, 0},
    {"resize", 'R', 3, ValueType::byte_list, 1, 0},
    {"yresize", '|', 4, ValueType::byte_list, 1, 0},
    {"xresize", '_', 4, ValueType::byte_list, 1, 0},
    {"textsize", '^', 4, ValueType::byte_list, 1, 0},
    {"copies", 'C', 1, ValueType::byte_list, 1, 1},
    {"noeject", '-', 4, ValueType::flag, 0, 0},
    {"preject", '+', 4, ValueType::flag, 0, 0},
    {"output", 'O', 1, ValueType::text, 0, 64},
    {"penmap", 'P', 1, ValueType::digit_list, 1, 9},
    {"pensize", 'T', 6, ValueType::digit_list, 1, 9},
    {"symsize", 'S', 6, ValueType::text, 1, 32},
    {"auxinit", ':', 4, ValueType::byte_list, 1, 255},
    {"tblsize", '$', 3, ValueType::word_list, 1, 1},
    {"bufsize", '@', 3, ValueType::word_list, 1, 1},
    {"debug", '&', 5, ValueType::flag, 0, 0},
    {"nozero", '0', 5, ValueType::flag, 0, 0},
    {"gphfmt", 'G', 1, ValueType::byte_list, 1, 1},
    {"nologo", 'N', 5, ValueType::flag, 0, 0},
    {"maximgk", 'K', 7, ValueType::word_list, 1, 1},
};

// One graph file of the command line with its per-image settings.
struct ImageRequest {
  std::string file;      // as typed
  bool has_id = false;   // imageid gave a (non-empty) name
  std::string id;
  int row_percent = 0;   // 0 = 100
  int column_percent = 0;
  int text_percent = 0;
};

// One option as given, in command-line order.
struct OptionEntry {
  const OptionRow* row = nullptr;
  bool has_value = false;
  std::string text;                 // the value as written
  std::vector<std::uint8_t> bytes;  // the parsed value (parse_value's bytes)
};

struct CommandLine {
  std::vector<ImageRequest> images;
  std::vector<OptionEntry> options;
  std::string first_file;  // the first file name, for the output name "="
};

inline constexpr int kOptionFailure = 1;  // after a message on the console

// The command tail the old system handed over: each argument preceded by a
// blank, then a carriage return; at most 254 characters; then 0x1A.
std::string command_tail(std::span<const std::string_view> arguments);

// Folder names on this system are written with "/", which on the command
// line introduces an option. An argument that contains "/" and names an
// existing file (as given or with ".GPH") is therefore taken as a file name,
// with its "/" written as "\" (the other folder separator). The rewritten
// arguments are returned in result (their text kept in storage).
void graph_file_arguments(std::span<const std::string_view> arguments,
                                 std::vector<std::string>& storage,
                                 std::vector<std::string_view>& result);

// Scans the arguments (without the program name). Returns 0;
// kOptionFailure after a message; or kPrematureEndCode when a quote or
// comment runs off the end (the caller reports it).
int scan_command_line(std::span<const std::string_view> arguments, CommandLine& result,
                      TextSink& console,
                      std::span<const OptionRow> table = kRastikOptions);

// The row whose name the word abbreviates (case-sensitive, first in table
// order), or nullptr.
const OptionRow* find_named_option(std::string_view word, std::span<const OptionRow> table);
// The row of a letter option word (after "/"): sets value to the rest of
// the word. nullptr when no letter matches.
const OptionRow* find_letter_option(std::string_view word, std::string_view& value,
                                    std::span<const OptionRow> table);

}  // namespace graphcore
