// Stored programs and ado files.
//
// A program is a block of kind kBlockProgram whose length field is its
// number of lines. Its data, 16-bit values least significant byte first:
//   ado identifier    0 for programs typed or defined by a do-file, else the
//                     command counter of the .ado load that defined it
//   last-use counter  the command counter when it last ran
//   offsets           lines + 1 offsets from the start of the data; the last
//                     one marks the end
//   lines             each one byte with the number of leading blanks typed,
//                     then the text with every run of blanks outside double
//                     quotes reduced to one and no trailing blank, no terminator
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korex/interp/interp.h"
#include "platform/files.h"

namespace korex {

inline constexpr int kMaxProgramText = 10000;  // bytes of stored lines
inline constexpr int kMaxProgramLines = 1001;
inline constexpr int kMaxAdoEntry = 50;        // a longer S_ADO entry ends the path
inline constexpr int kLostCommandLine = 9403;  // the saved line or the program went missing

// Lines of the running program (in.program): the stored line with its
// indentation byte replaced by one blank; shown first when trace is on.
class ProgramSource : public LineSource {
 public:
  bool read(Interp& in, std::string& line) override;
  bool is_program() const override { return true; }
};

// The stored form of a typed line (indentation byte and compressed text).
std::string stored_program_line(std::string_view typed);
// The data bytes of a program block.
std::vector<uint8_t> program_block_bytes(const std::vector<std::string>& stored_lines, uint16_t ado_id,
                                         uint16_t last_use);
// Line `index` (0-based) of a program block as it runs: a blank, then the
// text. False when the index is out of range or the block is malformed.
bool program_line(const Interp& in, BlockId program, int index, std::string& line);
// The stored indentation and text of line `index`.
bool program_line_parts(const Interp& in, BlockId program, int index, int* indentation, std::string& text);
uint16_t program_ado_id(const Interp& in, BlockId program);
uint16_t program_last_use(const Interp& in, BlockId program);

// The folder an S_ADO entry names: a drive prefix names the one file
// system and "\korex" is korex's home folder.
std::string ado_folder(std::string_view entry);

// Opens `file_name` in the first folder of the ado path (S_ADO: entries
// separated by blanks or ";", a longer entry than kMaxAdoEntry ends it)
// that holds it. False when none does or S_ADO is not defined.
bool open_on_ado_path(const Interp& in, std::string_view file_name, platform::File& file);

// Deletes the programs of the least recently used ado loads while all
// programs from .ado files together take at least the adosize limit,
// never those of `keep_id` (the load just run).
void evict_ado_programs(Interp& in, int keep_id);

// Deletes every program loaded from an .ado file.
void drop_ado_programs(Interp& in);

}  // namespace korex
