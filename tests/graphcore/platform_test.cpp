/*
 * Exercises the platform layer against the real file system, signals, environment and shell. Files
 * are prepared with TempFolder's write and then reached through the platform calls under other
 * spellings, since names may use backslashes and match in any case. Environment variables and the
 * interrupt flag belong to the whole process, so the tests that change them also undo the change
 * before they end.
 */
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "platform/devices.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace platform;

TEST(NativePath, SeparatorsAndDrive) {
  // The drive letter and its colon are dropped and backslashes become slashes, so "c:graph.gph"
  // turns into a relative name.
  struct Case { const char* in; const char* out; } cases[] = {
      {"C:\\GRAPHS\\SALES.GPH", "/GRAPHS/SALES.GPH"},
      {"c:graph.gph", "graph.gph"},
      {"dir\\sub/file", "dir/sub/file"},
      {"plain", "plain"},
      {"1:x", "1:x"},  // not a drive letter
  };
  for (const Case& c : cases) EXPECT_EQ(native_path(c.in), c.out) << c.in;
}

class Files : public TempFolder {};

TEST_F(Files, OpenFindsExistingNamesIgnoringCase) {
  write("Graphs/sales.gph", "abc");
  File f;
  ASSERT_EQ(open_read("GRAPHS\\SALES.GPH", f), 0);
  char buf[8];
  std::size_t got = 0;
  ASSERT_EQ(read_file(f, buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "abc");
  EXPECT_EQ(close_file(f), 0);
  // A missing file in an existing folder and a missing folder give different codes, and callers
  // can tell them apart.
  EXPECT_EQ(open_read("GRAPHS\\MISSING.GPH", f), kFileNotFound);
  EXPECT_EQ(open_read("NOWHERE\\SALES.GPH", f), kPathNotFound);
  EXPECT_TRUE(file_exists("graphs/SALES.gph"));
  EXPECT_TRUE(folder_exists("GRAPHS"));
}

TEST_F(Files, CreateReplacesTheFileOfAnyCaseAndKeepsNewNames) {
  write("sales.prn", "old");
  File f;
  ASSERT_EQ(create_file("SALES.PRN", f), 0);
  ASSERT_EQ(write_text(f, "new"), 0);
  close_file(f);
  EXPECT_EQ(read("sales.prn"), "new");
  // On a case-sensitive file system a second file could appear beside the old one; the existing
  // spelling must be reused instead.
  EXPECT_FALSE(std::filesystem::exists(root_ / "SALES.PRN"));
  ASSERT_EQ(create_file("Fresh.Out", f), 0);
  close_file(f);
  EXPECT_TRUE(std::filesystem::exists(root_ / "Fresh.Out"));
  EXPECT_EQ(create_file("nofolder\\x", f), kPathNotFound);
}

TEST_F(Files, AppendSeekSizeRenameDelete) {
  File f;
  // Opening for append creates a missing file, and the second open finds it under another case, so
  // the size is 3 + 3 = 6.
  ASSERT_EQ(open_append("log.txt", f), 0);
  write_text(f, "one");
  close_file(f);
  ASSERT_EQ(open_append("LOG.TXT", f), 0);
  write_text(f, "two");
  std::int64_t size = 0;
  ASSERT_EQ(file_size(f, &size), 0);
  EXPECT_EQ(size, 6);
  close_file(f);
  ASSERT_EQ(open_read("log.txt", f), 0);
  std::int64_t at = 0;
  ASSERT_EQ(seek_file(f, 3, SeekFrom::start, &at), 0);
  char buf[3];
  std::size_t got;
  read_file(f, buf, 3, &got);
  EXPECT_EQ(std::string(buf, got), "two");
  close_file(f);
  write("other.txt", "x");
  // Renaming refuses a target that exists in any case, so log.txt is still there for the next
  // rename.
  EXPECT_EQ(rename_file("log.txt", "OTHER.TXT"), kFileExists);
  EXPECT_EQ(rename_file("LOG.TXT", "moved.txt"), 0);
  EXPECT_EQ(read("moved.txt"), "onetwo");
  EXPECT_EQ(delete_file("MOVED.TXT"), 0);
  EXPECT_FALSE(file_exists("moved.txt"));
  EXPECT_EQ(delete_file("moved.txt"), kFileNotFound);
}

TEST_F(Files, AtomicWriteReplacesWholeOrLeavesTheOldFile) {
  write("data.dta", "old contents");
  ASSERT_EQ(write_file_atomically("DATA.DTA", "new", 3), 0);
  EXPECT_EQ(read("data.dta"), "new");
  // An abandoned write leaves the old file and no temporary file behind.
  AtomicFile atomic;
  ASSERT_EQ(begin_atomic("data.dta", atomic), 0);
  write_atomic(atomic, "partial", 7);
  abandon_atomic(atomic);
  EXPECT_EQ(read("data.dta"), "new");
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(root_)) files += e.is_regular_file();
  // Only data.dta may remain; a count of 2 would mean the temporary file was left behind.
  EXPECT_EQ(files, 1);
  EXPECT_NE(write_file_atomically("missing\\data.dta", "x", 1), 0);
}

TEST_F(Files, ListingWithWildcards) {
  for (const char* n : {"a.dta", "B.DTA", "c.txt", "abc", "ab.d"}) write(n, "");
  std::filesystem::create_directory(root_ / "sub");
  write("sub/x.dta", "12345");
  // Names are expected in byte order, so capitals come before small letters and "ab.d" before
  // "abc". "*.*" also takes names without a dot and the folder sub, and entries found in a
  // subfolder carry no folder part.
  struct Case { const char* pattern; std::vector<std::string> names; } cases[] = {
      {"*.dta", {"B.DTA", "a.dta"}},
      {"?.*", {"B.DTA", "a.dta", "c.txt"}},
      {"a*", {"a.dta", "ab.d", "abc"}},
      {"*.*", {"B.DTA", "a.dta", "ab.d", "abc", "c.txt", "sub"}},
      {"SUB\\*.DTA", {"x.dta"}},
      {"*.none", {}},
  };
  for (const Case& c : cases) {
    std::vector<FolderEntry> entries;
    ASSERT_EQ(list_folder(c.pattern, entries), 0) << c.pattern;
    std::vector<std::string> names;
    for (auto& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, c.names) << c.pattern;
  }
  std::vector<FolderEntry> entries;
  list_folder("sub/*", entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].size, 5u);
  // A missing folder is an error, whereas a pattern that matches nothing succeeds with an empty
  // list.
  EXPECT_EQ(list_folder("nosuch\\*", entries), kPathNotFound);
  std::uint64_t free_bytes = 0;
  EXPECT_EQ(free_disk_space("", &free_bytes), 0);
  EXPECT_GT(free_bytes, 0u);
}

// The pattern must cover the whole name, which is why "*.gph" rejects "x.gphx". A question mark
// takes exactly one character, so "a?c" rejects "ac".
TEST(Wildcards, Matching) {
  struct Case { const char* pattern; const char* name; bool match; } cases[] = {
      {"*", "anything", true},   {"a?c", "ABC", true},    {"a?c", "ac", false},
      {"*.gph", "x.GPH", true},  {"*.gph", "x.gphx", false}, {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},  {"", "", true},          {"*.*", "noext", true},
  };
  for (const Case& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Interrupt, FlagAndHandler) {
  // The flag may still be set from an earlier test, so it is cleared before its resting state is
  // checked.
  clear_interrupt();
  EXPECT_FALSE(interrupt_requested());
  ASSERT_EQ(install_interrupt_handler(), 0);
  std::raise(SIGINT);  // the handler only sets the flag
  EXPECT_TRUE(interrupt_requested());
  // By default this signal would end the test program, so reaching the next line is itself the
  // check.
  std::raise(SIGPIPE);  // ignored while installed
  clear_interrupt();
  raise_interrupt();
  EXPECT_TRUE(interrupt_requested());
  restore_interrupt_handler();
  EXPECT_FALSE(interrupt_handler_installed());
  clear_interrupt();
}

TEST(Devices, Names) {
  // Case and one trailing colon do not matter, but a name with an extension or a path is no
  // device.
  struct Case { const char* name; Device device; } cases[] = {
      {"prn", Device::prn}, {"LPT1:", Device::lpt1}, {"lpt2", Device::lpt2}, {"Aux", Device::aux},
      {"com1:", Device::com1}, {"COM2", Device::com2}, {"con", Device::con}, {"nul", Device::nul},
      {"prn.txt", Device::none}, {"\\prn", Device::none}, {"", Device::none}, {"COM3", Device::none},
  };
  for (const Case& c : cases) EXPECT_EQ(device_from_name(c.name), c.device) << c.name;
}

TEST_F(Files, DeviceOverrideGoesToTheNamedNode) {
  std::string target = (root_ / "printer.out").string();
  // The override sends the printer port to an ordinary file, so the output can be read back
  // without a device.
  setenv("KOREX_LPT2", target.c_str(), 1);
  File f;
  ASSERT_EQ(open_device_for_writing(Device::lpt2, f), 0);
  write_text(f, "\x1b@data");
  EXPECT_EQ(close_file(f), 0);
  unsetenv("KOREX_LPT2");
  EXPECT_EQ(read("printer.out"), "\x1b@data");
  EXPECT_EQ(open_device_for_reading(Device::prn, f), kAccessDenied);
}

TEST_F(Files, HomeFolderOverride) {
  setenv("KOREX_HOME", "/opt/korex/", 1);
  // The trailing slash of the setting is removed, so callers can append a separator themselves.
  EXPECT_EQ(home_folder(), "/opt/korex");
  unsetenv("KOREX_HOME");
  EXPECT_FALSE(home_folder().empty());
}

// An installed program in <prefix>/bin finds <prefix>/share/korex; a folder
// that holds korex's files (the build folder) stays the home even then.
TEST_F(Files, HomeFolderOfProgram) {
  namespace fs = std::filesystem;
  // The temporary folder may be reached through a symbolic link; resolving it first keeps the path
  // comparisons below exact.
  const std::string root = fs::canonical(root_).string();
  fs::create_directories(root_ / "usr/bin");
  fs::create_directories(root_ / "usr/share/korex");
  fs::create_directories(root_ / "src/share/korex");
  fs::create_directories(root_ / "opt/alone");
  write("src/build/DEFAULT.PEN", "");
  EXPECT_EQ(home_folder_of_program(root + "/usr/bin"), root + "/usr/share/korex");
  EXPECT_EQ(home_folder_of_program(root + "/src/build"), root + "/src/build");
  // With neither program files nor a share folder nearby, the program's own folder is the
  // fallback.
  EXPECT_EQ(home_folder_of_program(root + "/opt/alone"), root + "/opt/alone");
  // A help file beside the program changes the answer for usr/bin, although usr/share/korex still
  // exists.
  write("usr/bin/korex.hlp", "");
  EXPECT_EQ(home_folder_of_program(root + "/usr/bin"), root + "/usr/bin");
}

TEST_F(Files, CommandInterpreter) {
  // The value is copied into a string because setenv may invalidate the pointer that getenv
  // returned.
  std::string saved = std::getenv("SHELL") ? std::getenv("SHELL") : "";
  unsetenv("COMSPEC");
  setenv("SHELL", "/bin/sh", 1);
  int status = -1;
  // The return value tells whether the shell could be run; the command's own exit code, 3 here,
  // arrives separately through status.
  ASSERT_EQ(run_command_interpreter("echo 'a b' > out.txt; exit 3", &status), 0);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(read("out.txt"), "a b\n");
  // COMSPEC takes precedence over SHELL, and a shell that cannot be started gives -1.
  setenv("COMSPEC", "/nonexistent/shell", 1);
  EXPECT_EQ(command_interpreter(), "/nonexistent/shell");
  EXPECT_EQ(run_command_interpreter("true", &status), -1);
  unsetenv("COMSPEC");
  setenv("SHELL", saved.c_str(), 1);
}

}  // namespace
