// Do-files and the frame of every do-file or program level: do and run,
// the do-file line reader (echo, tabs, comments, #delimit), arguments as
// the local macros _1, _2, ..., and the save and restore of everything a
// level may change.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korex/interp/interp.h"
#include "platform/files.h"

namespace korex {

enum RunMode : int {
  kRunDo = 0,       // echoed, "end of do-file" at the end
  kRunQuietly = 1,  // run: display threshold 3 (also .ado files)
  kRunProgram = 3,  // a stored program
};

inline constexpr int kMaxDoLine = 1000;   // characters stored before "input too long"
inline constexpr int kMaxDoFileName = 63;

// Lines of a do-file. Bytes are read through a small buffer so that a file
// of any size or content is read in bounded memory.
class DoFileSource : public LineSource {
 public:
  explicit DoFileSource(platform::File file) : file_(file) {}
  ~DoFileSource() override;
  DoFileSource(const DoFileSource&) = delete;
  DoFileSource& operator=(const DoFileSource&) = delete;
  bool read(Interp& in, std::string& line) override;

 private:
  // One line by the reader rules, before the keyboard-line rules.
  bool read_raw(Interp& in, std::string& line);
  int get();   // next byte, or -1 at the end of the file
  int peek();
  platform::File file_;
  uint8_t buffer_[4096];
  size_t pos_ = 0, len_ = 0;
  bool eof_ = false;        // the file has no more bytes
  bool ended_ = false;      // the end-of-input mark
  int comment_depth_ = 0;   // comments nest and may span lines
};

// What a level runs: its source of lines, its arguments and its stop flag.
struct RunRequest {
  int mode = kRunDo;
  LineSource* source = nullptr;
  std::vector<std::string> arguments;
  bool stop = true;
  std::string program_name;  // mode kRunProgram
};

// Runs one level: hides the caller's local macros, stores the arguments,
// saves the frame, reads and runs lines until the end of input, exit, an
// interruption or (with stop) a failing line, then restores everything.
// Returns the level's return code.
[[nodiscard]] int run_level(Interp& in, const RunRequest& request);

// Opens the file of the completed name and runs it in the mode. Reports an
// open failure with the file messages.
[[nodiscard]] int run_file(Interp& in, const std::string& name, int mode, std::vector<std::string> arguments, bool stop);

// Splits argument text into words with the blank delimiter set; a word in
// double quotes is one argument without its quotes.
void split_arguments(std::string_view text, std::vector<std::string>& words);

// The reader command "#delimit": `argument` is the text after the word.
void delimit_command(Interp& in, std::string_view argument);
// A do-file line that begins with "#": `text` follows the "#".
void reader_command(Interp& in, std::string_view text);

}  // namespace korex
