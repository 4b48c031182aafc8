// help [topic]: a topic file <topic>.hlp on the ado path, else the topic (or
// the list of topics) of the help file. Help goes to the screen only.
#include "korex/interp/help.h"

#include "graphcore/names.h"
#include "korex/commands.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "korex/interp/program.h"
#include "platform/files.h"

namespace korex {

namespace {

// Upper limit for one topic file, 1 MiB, since the whole file is read into memory.
constexpr size_t kMaxTopicFileBytes = size_t(1) << 20;
// A longer word is never tried as a file name and goes straight to the help file.
constexpr size_t kMaxTopicFileWord = 8;
// Must stay in the form normalize_topic produces, lower-case letters only, because it is compared
// with a normalized word.
constexpr std::string_view kProductName = "korex";

// Restores the display threshold on scope exit.
class ThresholdGuard {
 public:
  // The old threshold is saved in the initialiser list, before the body overwrites it. The guard
  // holds a reference, so the console must outlive it.
  ThresholdGuard(Console& c, int value) : c_(c), saved_(c.threshold) { c.threshold = value; }
  ~ThresholdGuard() { c_.threshold = saved_; }
  ThresholdGuard(const ThresholdGuard&) = delete;
  ThresholdGuard& operator=(const ThresholdGuard&) = delete;

 private:
  Console& c_;
  int saved_;
};

// The entries are positions in help.index and must be in range; the names are passed on in the
// order given.
void list_topics(Interp& in, const HelpFile& help, const std::vector<int>& entries) {
  std::vector<std::string> names;
  for (int i : entries) names.push_back(help.index[size_t(i)].name);
  LevelGuard g(in.console, kLevelHeading);
  in.console.print("\n", kToScreen);
  in.console.print("help available for:\n", kToScreen);
  for (const std::string& row : help_topic_columns(names)) in.console.print(row + "\n", kToScreen);
  in.console.print("\n", kToScreen);
  in.console.print("Type  help help  for assistance\n", kToScreen);
}

// Returns true when the topic has been dealt with, and then *rc holds the result. False leaves *rc
// alone and sends cmd_help on to the help file. A file that opens but cannot be read counts as
// dealt with, so its error is not hidden by another text.
bool show_topic_file(Interp& in, const std::string& topic, int* rc) {
  if (topic.empty() || topic.size() > kMaxTopicFileWord || normalize_topic(topic) == kProductName) return false;
  platform::File file;
  if (!open_on_ado_path(in, topic + ".hlp", file)) return false;
  std::vector<uint8_t> bytes;
  int read_rc = platform::read_rest(file, bytes, kMaxTopicFileBytes, nullptr);
  platform::close_file(file);
  if (read_rc != 0) {
    *rc = report_file_error(in, topic + ".hlp", 603);
    return true;
  }
  std::vector<std::string> lines;
  split_topic_file(bytes, lines);
  *rc = show_help_lines(in, lines);
  return true;
}

}  // namespace

void split_topic_file(const std::vector<uint8_t>& bytes, std::vector<std::string>& lines) {
  lines.clear();
  std::string line;
  for (uint8_t b : bytes) {
    if (b == '\r') continue;
    if (b == '\n') {
      lines.push_back(std::move(line));
      // Clearing gives the moved-from string a known empty state before the next line is
      // collected.
      line.clear();
    } else {
      line.push_back(char(b));
    }
  }
  // Keeps a last line that has no line feed, while a final line feed adds no empty line:
  // "a\n\nb\n" gives "a", "" and "b".
  if (!line.empty()) lines.push_back(std::move(line));
}

// Fills both parts of `help`, which belong together: the index offsets count from the start of
// `bytes`. A failed read after a successful open gives 603.
int load_help_file(Interp& in, HelpFile& help) {
  const std::string& name = in.settings.help_file;
  platform::File file;
  if (platform::folder_exists(name) || platform::open_read(name, file) != 0) return report_file_error(in, name, 601);
  bool truncated = false;
  int rc = platform::read_rest(file, help.bytes, kMaxHelpFileBytes, &truncated);
  platform::close_file(file);
  if (rc != 0) return report_file_error(in, name, 603);
  if (read_help_index(help.bytes.data(), help.bytes.size(), help.index) != 0)
    return report_file_error(in, name, kHelpNotKorexFormat);
  return 0;
}

int show_help_lines(Interp& in, const std::vector<std::string>& lines) {
  Console& c = in.console;
  // Both guards restore the console on each way out, including the early return when output is
  // stopped.
  ThresholdGuard t(c, 0);
  LevelGuard g(c, kLevelHeading);
  c.print("\n", kToScreen);
  // p: a screen page and its pause line; going back starts a page earlier.
  const long p = long(c.screen.page_length) + 1;
  std::vector<HelpPiece> pieces;
  bool highlighted = false;
  size_t i = 0;
  long shown = 0;
  while (i < lines.size()) {
    // Forgets the key of an earlier pause; otherwise an old "b" would send every following line
    // back again.
    c.clear_pause_key();
    split_help_line(lines[i], highlighted, pieces);
    for (const HelpPiece& piece : pieces) {
      c.level = piece.highlighted ? kLevelInput : kLevelHeading;
      c.print(piece.text, kToScreen);
    }
    c.level = kLevelHeading;
    bool stop = c.print("\n", kToScreen);
    ++i;
    ++shown;
    if (stop) return 1;
    if (c.last_pause_key() != 'b') continue;
    long start = p > 0 ? ((shown - p) / p) * p - 2 : 0;
    if (start <= 0) {
      c.print("\n", kToScreen);
      c.print("\n", kToScreen);
      start = 0;
    }
    // The highlighting state at the new start, as the lines before it left it.
    highlighted = false;
    // Splitting the skipped lines again is done only for its effect on `highlighted`; their pieces
    // are overwritten and not printed.
    for (size_t k = 0; k < size_t(start) && k < lines.size(); ++k) split_help_line(lines[k], highlighted, pieces);
    i = size_t(start);
    shown = start;
  }
  c.print("\n", kToScreen);
  return in.interrupted() ? 1 : 0;
}

int show_help_topic(Interp& in, const HelpFile& help, int entry) {
  std::vector<std::string> lines;
  if (read_help_topic(help.bytes.data(), help.bytes.size(), help.index[size_t(entry)].offset, lines) != 0)
    return report_file_error(in, in.settings.help_file, kHelpNotKorexFormat);
  return show_help_lines(in, lines);
}

void find_help_file(Interp& in) {
  // Works on a copy, so the setting keeps its configured name unless the search reports success.
  std::string name = in.settings.help_file;
  if (graphcore::find_device_file_exact_first(name) == 1) in.settings.help_file = name;
}

int cmd_help(Interp& in, int) {
  const std::string topic = in.tok.next(Delimiters::kBlank);
  int rc = 0;
  if (show_topic_file(in, topic, &rc)) return rc;
  HelpFile help;
  rc = load_help_file(in, help);
  if (rc != 0) return rc;
  std::vector<int> visible;
  if (topic.empty()) {
    // Names starting with "!" are left out of the full list only. The lookup below ignores that
    // mark, so a hidden topic can still be reached by typing its name.
    for (size_t i = 0; i < help.index.size(); ++i)
      if (help.index[i].name.empty() || help.index[i].name[0] != '!') visible.push_back(int(i));
    list_topics(in, help, visible);
    return 0;
  }
  // Either one entry is settled on and shown, or the candidates are listed for the user to choose
  // from; both count as success.
  HelpLookup found = lookup_help_topic(help.index, topic);
  if (found.answer >= 0) return show_help_topic(in, help, found.answer);
  list_topics(in, help, found.candidates);
  return 0;
}

}  // namespace korex
