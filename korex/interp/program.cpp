// program define/dir/list/drop, running stored programs, the ado path with
// its eviction rule, and discard.
#include "korex/interp/program.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "korex/commands.h"
#include "korex/interp/command_loop.h"
#include "korex/interp/dofile.h"
#include "korex/interp/little_endian.h"
#include "korex/interp/macros.h"
#include "korex/interp/messages.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace korex {
namespace {

// The two 16-bit values at the front of every program block. The offset table starts right after
// them, and the offsets count from the start of the data, header included.
constexpr int kHeaderBytes = 4;  // ado identifier, last-use counter

// The ado identifier that programs defined now receive: the command counter
// of the .ado load being run, 0 outside such a load. Saved and restored
// around every load, so nested loads each tag their own programs.
int g_loading_ado_id = 0;

// Size as the adosize limit and program dir count it: the block's data plus the store's own
// header.
int block_bytes(const Interp& in, BlockId b) { return in.store.data_bytes(b) + kBlockHeaderBytes; }

// Removes every block of the kind for which keep() is false. Removal moves
// blocks, so each deletion starts a fresh walk.
template <typename Pred>
void remove_blocks(Interp& in, int kind, Pred should_remove) {
  // One block goes per pass and the loop ends with the first pass that finds nothing to delete. A
  // block is deleted when should_remove returns true. The id in `found` is used only after the
  // inner walk has stopped, so the walk never continues from a deleted block.
  for (;;) {
    BlockId found = kNoBlock;
    for (BlockId b = in.store.next(kNoBlock, kind); b != kNoBlock; b = in.store.next(b, kind)) {
      if (should_remove(b)) {
        found = b;
        break;
      }
    }
    if (found == kNoBlock) return;
    in.store.remove(found);
  }
}

// Uses a tokenizer of its own, so looking at a line leaves the cursor and pushed-back token of
// in.tok alone.
std::string first_word(std::string_view line) {
  Tokenizer t;
  t.set_line(line);
  return t.next();
}

}  // namespace

// ---------------------------------------------------------------------------
// The stored form.

std::string stored_program_line(std::string_view typed) {
  size_t lead = 0;
  while (lead < typed.size() && typed[lead] == ' ') ++lead;
  std::string out;
  // One byte holds the indentation, so more than 255 leading blanks are stored as 255.
  out.push_back(char(lead > 255 ? 255 : lead));
  bool quoted = false;
  for (size_t i = lead; i < typed.size(); ++i) {
    char c = typed[i];
    if (c == '"') quoted = !quoted;
    // A blank is dropped when the character before it is already a blank, so `a   b` becomes `a
    // b`, while blanks between double quotes are all kept.
    if (c == ' ' && !quoted && out.back() == ' ' && out.size() > 1) continue;
    out.push_back(c);
  }
  // The size test protects the indentation byte. A line of 32 blanks is stored as the single byte
  // 32, which is itself the blank character and would otherwise be removed, leaving a line without
  // its first byte.
  if (out.size() > 1 && out.back() == ' ') out.pop_back();
  return out;
}

// Builds header, offset table and text in one buffer. Two stored lines of 5 and 3 bytes give a
// table of 6 bytes, so the text starts at 4 + 6 = 10 and the offsets are 10, 15 and 18. Offsets
// are 16 bits wide; the limits in program_define keep the largest at 4 + 2 * 1002 + 10000 = 12008.
std::vector<uint8_t> program_block_bytes(const std::vector<std::string>& lines, uint16_t ado_id, uint16_t last_use) {
  size_t table = 2 * (lines.size() + 1);
  size_t text = 0;
  for (const std::string& l : lines) text += l.size();
  std::vector<uint8_t> bytes(kHeaderBytes + table + text);
  put16(&bytes[0], ado_id);
  put16(&bytes[2], last_use);
  size_t offset = kHeaderBytes + table;
  for (size_t i = 0; i < lines.size(); ++i) {
    put16(&bytes[kHeaderBytes + 2 * i], unsigned(offset));
    std::memcpy(&bytes[offset], lines[i].data(), lines[i].size());
    offset += lines[i].size();
  }
  // The extra offset marks the end of the last line, so a reader gets any line's length from two
  // neighbouring offsets.
  put16(&bytes[kHeaderBytes + 2 * lines.size()], unsigned(offset));
  return bytes;
}

bool program_line_parts(const Interp& in, BlockId b, int index, int* indentation, std::string& text) {
  const int n = in.store.length(b);
  const int room = in.store.data_bytes(b);
  // The whole table must lie inside the data before an offset is read from it.
  if (index < 0 || index >= n || kHeaderBytes + 2 * (n + 1) > room) return false;
  const uint8_t* p = in.store.data(b);
  int from = get16(p + kHeaderBytes + 2 * index);
  int to = get16(p + kHeaderBytes + 2 * (index + 1));
  // A stored line has at least its indentation byte, so equal offsets mean a malformed block, as
  // does an end beyond the data. Listing and running both stop at such a line.
  if (from >= to || to > room) return false;
  *indentation = p[from];
  text.assign(reinterpret_cast<const char*>(p + from + 1), size_t(to - from - 1));
  return true;
}

bool program_line(const Interp& in, BlockId b, int index, std::string& line) {
  int indentation;
  if (!program_line_parts(in, b, index, &indentation, line)) return false;
  line.insert(line.begin(), ' ');
  return true;
}

uint16_t program_ado_id(const Interp& in, BlockId b) { return get16(in.store.data(b)); }
uint16_t program_last_use(const Interp& in, BlockId b) { return get16(in.store.data(b) + 2); }

// Looks the program up by name for each line instead of keeping a block id, because blocks move
// when others are deleted and the program itself may be dropped while it runs. In that case the
// lookup fails and the source simply ends.
bool ProgramSource::read(Interp& in, std::string& line) {
  for (;;) {
    line.clear();
    BlockId b = in.store.find(in.program.name, kBlockProgram);
    if (b == kNoBlock || in.program.next_line >= in.store.length(b)) return false;
    if (!program_line(in, b, in.program.next_line, line)) return false;
    // Advanced before the line is shown or skipped, so a comment or empty line cannot be read
    // twice.
    ++in.program.next_line;
    if (in.settings.trace) {
      // Tracing shows even under quietly and capture.
      const int saved = in.console.threshold;
      if (in.console.threshold > kLevelNote) in.console.threshold = kLevelNote;
      {
        // The guard sits in an inner block so that the output level is put back before the
        // threshold is. The mark is "-" for a line read while in.execute is set and a blank
        // otherwise.
        LevelGuard g(in.console, kLevelNote);
        in.console.print(in.execute ? "-" : " ");
        in.console.print(line);
        in.console.newline();
      }
      in.console.threshold = saved;
    }
    // Empty lines and comments are read like any other but never run.
    size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line[first] != '*') return true;
  }
}

// ---------------------------------------------------------------------------
// Running programs and ado files.

int run_stored_program_if_any(Interp& in, std::string_view name) {
  // Returns -1 when no program has this name, which lets the caller try something else; other
  // results are the return code of the run or of the depth check.
  BlockId b = in.store.find(name, kBlockProgram);
  if (b == kNoBlock) return -1;
  in.parse.rollback_variables = in.data.K;
  if (in.depth >= kMaxDepth) return report_error(in, kErrSystemLimit);
  // Stamps the last-use counter that evict_ado_programs compares. It comes after the depth check,
  // so a refused call does not count as a use.
  put16(in.store.data(b) + 2, unsigned(in.command_counter));
  ProgramSource source;
  RunRequest request;
  request.mode = kRunProgram;
  request.source = &source;
  request.stop = true;
  request.program_name.assign(name);
  // A token that was read and pushed back still belongs to the arguments, so the text then starts
  // at that token rather than at the cursor.
  split_arguments(in.tok.pushed_back ? std::string_view(in.tok.line).substr(in.tok.token_start) : in.tok.rest(),
                  request.arguments);
  return run_level(in, request);
}

// Letter case is ignored and both slashes are accepted. With a home folder H, `C:\KOREX\ado` loses
// `C:`, matches `\korex` and gives `H\ado`.
std::string ado_folder(std::string_view entry) {
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto is_sep = [](char c) { return c == '\\' || c == '/'; };
  if (entry.size() >= 2 && entry[1] == ':' && is_letter(entry[0])) entry.remove_prefix(2);
  static constexpr char kHome[] = "korex";
  // The name must end after its sixth character or be followed by a separator, so `\korexold` is
  // not taken for the home folder.
  if (entry.size() >= 6 && is_sep(entry[0]) && (entry.size() == 6 || is_sep(entry[6]))) {
    bool same = true;
    for (int i = 0; i < 5; ++i) {
      char c = entry[size_t(i) + 1];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      if (c != kHome[i]) same = false;
    }
    std::string home = platform::home_folder();
    // When no home folder is known the entry is returned as written, without its drive prefix.
    if (same && !home.empty()) return home + std::string(entry.substr(6));
  }
  return std::string(entry);
}

namespace {

// The saved rest of the command line while an .ado file runs: cursor,
// command counter, command word (10 bytes), then the line and a NUL.
constexpr int kSavedWordBytes = 10;

// Puts the state of the current command into a block of the store, because running the .ado file
// overwrites the tokenizer line, the command word and the counter. A line of 5 characters takes 4
// + 10 + 5 + 1 = 20 bytes. restore_command_line reads the same layout, so both must change
// together.
int save_command_line(Interp& in, const char* name) {
  const std::string& line = in.tok.line;
  int bytes = 4 + kSavedWordBytes + int(line.size()) + 1;
  in.store.remove(in.store.find(name, kBlockSavedLine));
  BlockId b = in.store.create(name, kBlockSavedLine, bytes, bytes);
  if (b == kNoBlock) return kErrNoRoom;
  uint8_t* p = in.store.data(b);
  // With a pushed-back token the saved position is the start of that token, so it is read again
  // after the restore.
  size_t cursor = in.tok.pushed_back ? in.tok.token_start : in.tok.cursor;
  put16(p, unsigned(cursor));
  put16(p + 2, unsigned(in.command_counter));
  std::memset(p + 4, 0, kSavedWordBytes);
  // At most 9 characters are copied into the zeroed field, which leaves a NUL at its end.
  std::memcpy(p + 4, in.command_word.data(), std::min(in.command_word.size(), size_t(kSavedWordBytes - 1)));
  std::memcpy(p + 4 + kSavedWordBytes, line.data(), line.size());
  p[bytes - 1] = 0;
  return 0;
}

// Undoes save_command_line and deletes the block. False means that the block has disappeared, for
// example because the store was cleared during the load.
bool restore_command_line(Interp& in, const char* name) {
  BlockId b = in.store.find(name, kBlockSavedLine);
  if (b == kNoBlock) return false;
  const uint8_t* p = in.store.data(b);
  int bytes = in.store.length(b);
  const char* word = reinterpret_cast<const char*>(p + 4);
  in.command_word.assign(word, strnlen(word, kSavedWordBytes));
  // The line length follows from the block length: 20 bytes less the NUL, the 4 bytes of counters
  // and the 10 of the word leaves 5.
  in.tok.set_line(std::string_view(reinterpret_cast<const char*>(p + 4 + kSavedWordBytes),
                                   size_t(bytes - 1 - 4 - kSavedWordBytes)));
  size_t cursor = get16(p);
  // The cursor is set after the line and held within it.
  in.tok.set_cursor(cursor <= in.tok.line.size() ? cursor : in.tok.line.size());
  in.command_counter = get16(p + 2);
  // Deleted last, since p points into the block up to here.
  in.store.remove(b);
  return true;
}

}  // namespace

// Tries the entries from left to right and stops at the first file that opens.
bool open_on_ado_path(const Interp& in, std::string_view file_name, platform::File& file) {
  std::string path;
  if (!get_macro(in, "S_ADO", path)) return false;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && (path[i] == ' ' || path[i] == ';')) ++i;
    size_t j = i;
    while (j < path.size() && path[j] != ' ' && path[j] != ';') ++j;
    if (j == i) break;
    // The length is measured on the entry as written, before ado_folder may lengthen it.
    if (j - i > size_t(kMaxAdoEntry)) break;
    std::string name = ado_folder(std::string_view(path).substr(i, j - i)) + "\\" + std::string(file_name);
    // A folder that happens to bear the file's name is passed over and the search goes on.
    if (!platform::folder_exists(name) && platform::open_read(name, file) == 0) return true;
    i = j;
  }
  return false;
}

// Loads the .ado file, which is expected to define a program named like the command, and then runs
// that program on the original command line. The line is saved before the load and restored after
// it, even when the load fails, so the caller finds its own command again.
int run_from_ado_path(Interp& in, std::string_view word) {
  if (!is_valid_name(word)) return report_error(in, kErrUnrecognized);
  platform::File file;
  if (!open_on_ado_path(in, std::string(word) + ".ado", file)) return report_error(in, kErrUnrecognized);

  char saved_name[12];
  // The depth serves as block name, so nested loads each keep a separate saved line. It is taken
  // before the depth is raised, and the restore uses the same string.
  std::snprintf(saved_name, sizeof saved_name, "%d", in.depth);
  int rc = save_command_line(in, saved_name);
  if (rc != 0) {
    // No DoFileSource has received the file yet, so it is closed here.
    platform::close_file(file);
    return rc;
  }
  const int load_id = in.command_counter;
  const int saved_loading = g_loading_ado_id;
  g_loading_ado_id = load_id;
  ++in.depth;
  {
    DoFileSource source(file);
    RunRequest request;
    request.mode = kRunQuietly;
    request.source = &source;
    request.stop = true;
    rc = run_level(in, request);
  }
  --in.depth;
  g_loading_ado_id = saved_loading;
  // Runs once the new programs are in the store and counted. Passing load_id keeps them, as the
  // program about to run is among them.
  evict_ado_programs(in, load_id);

  if (!restore_command_line(in, saved_name)) return kLostCommandLine;
  if (rc != 0) return rc;
  // The restored command word is looked up again. A result of -1 means that the file ran but did
  // not define a program of that name.
  int program_rc = run_stored_program_if_any(in, in.command_word);
  return program_rc < 0 ? kLostCommandLine : program_rc;
}

// With adosize 10 the limit is 10000 bytes. If the kept load takes 4000 and two others 5000 and
// 3000, the total is 12000; deleting the load of 5000 leaves 7000 and the loop ends.
void evict_ado_programs(Interp& in, int keep_id) {
  const long limit = long(in.settings.adosize) * 1000L;
  for (;;) {
    long total = 0;
    int oldest_id = -1;
    int oldest_use = INT_MAX;
    for (BlockId b = in.store.next(kNoBlock, kBlockProgram); b != kNoBlock; b = in.store.next(b, kBlockProgram)) {
      int id = program_ado_id(in, b);
      if (id == 0) continue;
      total += block_bytes(in, b);
      // The kept load counts towards the total but is never a candidate. When nothing else is
      // left, oldest_id stays -1 and the function returns even above the limit.
      if (id == keep_id) continue;
      int use = program_last_use(in, b);
      // The counter wraps after 32766: a value above the current one is old.
      if (use > in.command_counter) use = 32767 - use;
      if (use < oldest_use) {
        oldest_use = use;
        oldest_id = id;
      }
    }
    if (total < limit || oldest_id < 0) return;
    // A load goes as a whole, with every program that carries its identifier, and the total is
    // then computed afresh.
    remove_blocks(in, kBlockProgram, [&](BlockId b) { return program_ado_id(in, b) == oldest_id; });
  }
}

void drop_ado_programs(Interp& in) {
  remove_blocks(in, kBlockProgram, [&](BlockId b) { return program_ado_id(in, b) != 0; });
}

// ---------------------------------------------------------------------------
// The program command.
namespace {

// The name is checked before any line is asked for, and an existing program is refused rather than
// replaced. The lines gather in memory and the block is created only after "end", so a break, an
// end of file or a limit leaves no partial program.
int program_define(Interp& in) {
  std::string name = in.tok.next();
  if (!is_valid_name(name)) return report_name_error(in, kNameInvalid, name);
  if (!in.tok.at_end()) {
    std::string extra = in.tok.next();
    return report_not_allowed(in, extra);
  }
  if (in.store.find(name, kBlockProgram) != kNoBlock) return report_name_error(in, kNameAlreadyDefined, name);
  std::vector<std::string> lines;
  size_t text_bytes = 0;
  for (int number = 1;; ++number) {
    {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%3d", number);
      LevelGuard g(in.console, kLevelNote);
      in.console.print(buf, kToBoth, false);
    }
    if (!in.read_next_line()) return in.interrupted() ? report_error(in, kErrBreak) : report_error(in, kErrUnexpectedEof);
    // Only the first word counts, so an indented "end" closes the program too.
    if (first_word(in.tok.line) == "end") break;
    std::string stored = stored_program_line(in.tok.line);
    if (lines.size() + 1 > size_t(kMaxProgramLines) || text_bytes + stored.size() > size_t(kMaxProgramText))
      return report_error(in, kErrSystemLimit);
    text_bytes += stored.size();
    lines.push_back(std::move(stored));
  }
  if (lines.empty()) return 0;
  // The present command counter serves as first last-use value, so a new program does not start
  // out as the oldest.
  std::vector<uint8_t> bytes = program_block_bytes(lines, uint16_t(g_loading_ado_id), uint16_t(in.command_counter));
  BlockId b = in.store.create(name, kBlockProgram, int(lines.size()), int(bytes.size()));
  if (b == kNoBlock) return kErrNoRoom;
  std::memcpy(in.store.data(b), bytes.data(), bytes.size());
  return 0;
}

int program_dir(Interp& in) {
  if (!in.tok.at_end()) return report_error(in, kErrSyntax);
  long total = 0;
  bool any = false;
  for (BlockId b = in.store.next(kNoBlock, kBlockProgram); b != kNoBlock; b = in.store.next(b, kBlockProgram)) {
    int size = block_bytes(in, b);
    total += size;
    any = true;
    // A true result from printf ends the listing early; the total then covers the programs shown
    // so far.
    if (in.console.printf("%-9s %3s %8d\n", in.store.name(b), program_ado_id(in, b) != 0 ? "ado" : "", size)) break;
  }
  // The columns before the size take 9 + 1 + 3 + 1 = 14 characters, which places the rule and the
  // total under the sizes.
  if (any) in.console.printf("%14s--------\n%14s%8ld\n", "", "", total);
  return 0;
}

// `_all` sets the flag and is also kept as a name, so the list is empty only if nothing was typed.
void read_names(Interp& in, std::vector<std::string>& names, bool& all) {
  all = false;
  names.clear();
  for (;;) {
    std::string t = in.tok.next();
    if (t.empty()) break;
    if (t == "_all") all = true;
    names.push_back(std::move(t));
  }
}

// Returns true when the listing should stop, which ends the caller's loop over programs as well.
bool list_program(Interp& in, BlockId b) {
  {
    LevelGuard g(in.console, kLevelHeading);
    in.console.printf("%s:\n", in.store.name(b));
  }
  LevelGuard g(in.console, kLevelResult);
  int indentation;
  std::string text;
  for (int i = 0; program_line_parts(in, b, i, &indentation, text); ++i) {
    in.console.printf("%3d. ", i + 1);
    in.console.blanks(indentation);
    in.console.print(text);
    if (in.console.newline()) return true;
  }
  return in.interrupted();
}

int program_list(Interp& in) {
  std::vector<std::string> names;
  bool all;
  read_names(in, names, all);
  if (names.empty() || all) {
    for (BlockId b = in.store.next(kNoBlock, kBlockProgram); b != kNoBlock; b = in.store.next(b, kBlockProgram)) {
      if (list_program(in, b)) break;
    }
    return 0;
  }
  // Names are handled in turn, so programs before an unknown name have already been listed when
  // the error appears.
  for (const std::string& name : names) {
    BlockId b = in.store.find(name, kBlockProgram);
    if (b == kNoBlock) return report_name_error(in, kNameNotFound, name);
    if (list_program(in, b)) break;
  }
  return 0;
}

int program_drop(Interp& in) {
  std::vector<std::string> names;
  bool all;
  read_names(in, names, all);
  // A bare drop is an error, unlike a bare list, so deleting everything has to be asked for with
  // `_all`. If `_all` appears among other names, everything goes.
  if (names.empty()) return report_required(in, "name or _all");
  if (all) {
    remove_blocks(in, kBlockProgram, [](BlockId) { return true; });
    return 0;
  }
  for (const std::string& name : names) in.store.remove(in.store.find(name, kBlockProgram));
  return 0;
}

// Subcommands in the order they are tried (the order decides abbreviations).
struct ProgramSubcommand {
  const char* word;
  int minimum;
  int (*run)(Interp&);
};
// `de` reaches define and `l` reaches list, while drop has to be written in full: `dr` matches no
// entry and ends as a syntax error.
constexpr ProgramSubcommand kProgramSubcommands[] = {
    {"dir", 2, program_dir},
    {"list", 1, program_list},
    {"drop", 4, program_drop},
    {"define", 2, program_define},
};

}  // namespace

int cmd_program(Interp& in, int /*arg*/) {
  std::string word = in.tok.next();
  for (const ProgramSubcommand& s : kProgramSubcommands) {
    if (abbreviates(word, s.word, s.minimum)) return s.run(in);
  }
  return report_error(in, kErrSyntax);
}

int cmd_discard(Interp& in, int /*arg*/) {
  // These declarations tell standard_parse what the command accepts, so they must be set before
  // the call. Nothing is deleted until the parse has succeeded.
  in.decl.varlist = Allow::kNo;
  in.decl.in = SyntaxDeclaration::InRule::kNo;
  in.decl.if_rule = SyntaxDeclaration::IfRule::kNo;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  remove_blocks(in, kBlockEstimates, [](BlockId) { return true; });
  remove_blocks(in, kBlockMenuValues, [](BlockId) { return true; });
  for (double& r : in.result_table) r = kMissing;
  // Programs with identifier 0, typed or defined by a do-file, survive a discard.
  drop_ado_programs(in);
  return 0;
}

}  // namespace korex
