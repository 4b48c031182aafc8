/*
 * Turns names as typed into device numbers or file names, and finds device files on disk. Both
 * public finders go through search, which tries the current folder, then the PATH folders cut out
 * by split_search_path, then one last folder, and stops at the first file that can_open accepts.
 * The caller's name is changed only when a file is found, so a second search can start again from
 * the same text.
 */
#include "graphcore/names.h"

#include "platform/environment.h"
#include "platform/files.h"

namespace graphcore {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The exact test is a single look-up. The other one needs the file both to open for reading and to
// pass file_exists.
bool can_open(const std::string& name, bool exact) {
  if (exact) return platform::exact_file_exists(name);
  platform::File file;
  if (platform::open_read(name, file) != 0) return false;
  platform::close_file(file);
  return platform::file_exists(name);
}

int search(std::string& name, LastFolder last, bool exact);

}  // namespace

int normalize_name(std::string& name, std::string_view default_extension,
                   std::span<const std::string_view> devices) {
  if (name.empty()) return -1;
  for (char& c : name) c = upper(c);
  bool had_colon = name.back() == ':';
  // The colon is left out of the comparison, so "lpt2" and "LPT2:" both match and both come back
  // as "LPT2:". The number depends on the list: 6 for the printer list, 3 for the plotter list.
  std::string_view bare(name);
  if (had_colon) bare.remove_suffix(1);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (bare == devices[i]) {
      if (!had_colon) name.push_back(':');
      return static_cast<int>(i) + 1;
    }
  }
  if (had_colon) return 0;
  std::size_t last = name.find_last_of("\\/");
  // Dots are looked for only after the last separator, so a dot in a folder name, as in
  // "..\SALES", does not stop the extension from being added.
  std::size_t start = last == std::string::npos ? 0 : last + 1;
  if (name.find('.', start) != std::string::npos) return 0;
  name.push_back('.');
  for (char c : default_extension) name.push_back(upper(c));
  return 0;
}

std::string base_name(std::string_view name) {
  std::size_t last = name.find_last_of("\\/:");
  std::string_view file = last == std::string_view::npos ? name : name.substr(last + 1);
  // Only the last dot counts: "A.B.GPH" gives "A.B", and a name without a dot is kept whole.
  std::size_t dot = file.rfind('.');
  if (dot != std::string_view::npos) file = file.substr(0, dot);
  return std::string(file);
}

void split_search_path(std::string_view path, std::vector<std::string>& folders) {
  folders.clear();
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && (path[i] == ' ' || path[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < path.size() && path[i] != ';' && path[i] != ' ' && path[i] != '\t') {
      // A colon in second place is a drive colon and stays in the entry; any other ends it.
      // "C:\BIN:D:\X" therefore gives "C:\BIN" and "D:\X".
      if (path[i] == ':' && i != start + 1) break;
      ++i;
    }
    // Empty entries are dropped, so search can look at the last character of each folder without
    // testing for an empty one.
    if (i > start) folders.emplace_back(path.substr(start, i - start));
    // An entry that ended at a blank runs to the next separator.
    while (i < path.size() && path[i] != ';' && !(path[i] == ':' && i != start + 1)) ++i;
    if (i < path.size()) ++i;
  }
}

int find_device_file(std::string& name, LastFolder last) { return search(name, last, false); }

int find_device_file_exact_first(std::string& name, LastFolder last) {
  std::string exact = name;
  if (search(exact, last, true) == 1) {
    name = exact;
    return 1;
  }
  return search(name, last, false);
}

namespace {

int search(std::string& name, LastFolder last, bool exact) {
  // 1. The name made absolute.
  std::string absolute;
  if (name.size() >= 2 && name[1] == ':') {
    absolute = name;
    absolute[0] = upper(absolute[0]);
  } else {
    absolute.push_back(platform::current_drive());
    absolute.push_back(':');
    absolute += name;
  }
  // A name without a separator after its drive is relative, so the current folder goes in between:
  // "C:A.DEV" with the folder "\WORK" becomes "C:\WORK\A.DEV". If the folder cannot be read, the
  // name is tried as it stands.
  if (absolute.size() < 3 || !is_separator(absolute[2])) {
    std::string folder;
    if (platform::current_folder(folder) == 0) {
      if (folder.empty() || !is_separator(folder.back())) folder.push_back('\\');
      absolute.insert(2, folder);
    }
  }
  if (can_open(absolute, exact)) {
    name = absolute;
    return 1;
  }
  // 2. The folders of PATH, with the name as given up to its first blank.
  std::string given = name.substr(0, name.find(' '));
  std::vector<std::string> folders;
  split_search_path(platform::environment_or_empty("PATH"), folders);
  for (const std::string& folder : folders) {
    std::string candidate = folder;
    if (!is_separator(candidate.back())) candidate.push_back('\\');
    candidate += given;
    if (can_open(candidate, exact)) {
      name = candidate;
      return 1;
    }
  }
  // 3. The installed data (or the plotter utility's KOREXLOC).
  std::string folder;
  if (last == LastFolder::korexloc) folder = platform::environment_or_empty("KOREXLOC");
  // An unset or empty KOREXLOC falls back to the home folder; if that is empty too, this step is
  // skipped. Unlike the PATH step, it uses the whole name, blanks included.
  if (folder.empty()) folder = platform::home_folder();
  if (!folder.empty()) {
    std::string candidate = folder;
    if (!is_separator(candidate.back())) candidate.push_back('\\');
    candidate += name;
    if (can_open(candidate, exact)) {
      name = candidate;
      return 1;
    }
  }
  return 0;
}

}  // namespace

}  // namespace graphcore
