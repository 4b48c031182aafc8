// dir in process: the size and date fields, and a folder of 10,000 files
// whose names hold blanks and bytes beyond ASCII.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/korex_session.h"
#include "tests/support/temp_folder.h"

namespace {

// Runs the dir and shell commands through an in-process session inside a temporary folder and
// compares the results with exact text. For dir that text is the session's captured output; for
// the shell it is a file written by a script that takes the interpreter's place. Both fixtures
// build on TempFolder, whose set-up has to come first because the files are made under root_.
// take_output also empties the captured text, so calling it just before a command leaves only that
// command's output to compare.
class DirCommand : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    // The expected times are in UTC, so the zone is fixed here; otherwise 14:07 would shift with
    // the machine's own zone.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void write_bytes(const std::string& name, size_t bytes) { write(name, std::string(bytes, 'x')); }
  void stamp(const std::string& name, std::time_t when) {
    auto at = std::chrono::system_clock::from_time_t(when);
    // File times use their own clock, whose epoch may differ from the system clock's, hence the
    // conversion.
    std::filesystem::last_write_time(root_ / name, std::chrono::file_clock::from_sys(at));
  }
  korex_test::Session s;
};

TEST_F(DirCommand, SizesInTenthsOfKilobytesAndDates) {
  const struct {
    const char* name;
    // Tenths are cut, not rounded: 1000 / 1024 = 0.976 shows as 0.9k. The year prints as years
    // since 1900, so 2024 gives 124.
    size_t bytes;
  } files[] = {{"empty", 0}, {"k1000", 1000}, {"k100", 102400}, {"m10", 10485760}};
  for (const auto& f : files) {
    write_bytes(f.name, f.bytes);
    stamp(f.name, 1709647620);  // 2024-03-05 14:07 UTC
  }
  std::filesystem::create_directory(root_ / "sub");
  stamp("sub", 1709647620);
  s.take_output();
  EXPECT_EQ(s.run("dir"), 0);
  EXPECT_EQ(s.take_output(),
            "\n"
            "empty          0.0k   3/05/124 14:07\n"
            "k100         100.0k   3/05/124 14:07\n"
            "k1000          0.9k   3/05/124 14:07\n"
            "m10         10240.0k   3/05/124 14:07\n"
            "sub           <dir>   3/05/124 14:07\n");
}

TEST_F(DirCommand, TenThousandFilesWithBlanksAndBytesBeyondAscii) {
  for (int i = 0; i < 10000; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "f %05d \xc3\xa9\xff.dat", i);
    std::ofstream(root_ / name) << "";
  }
  s.take_output();
  EXPECT_EQ(s.run("dir *.dat, wide"), 0);
  std::string out = s.take_output();
  // Four long names pass the screen width: each row goes on after "> ".
  size_t rows = 0, entries = 0;
  // The leading newline opens the first row and the final one opens none, so 10000 names at four a
  // row give 2500.
  for (size_t at = 0; (at = out.find('\n', at)) != std::string::npos; ++at)
    rows += out.compare(at + 1, 2, "> ") != 0 && at + 1 < out.size();
  for (size_t at = 0; (at = out.find(".dat", at)) != std::string::npos; ++at) ++entries;
  EXPECT_EQ(entries, 10000u);
  EXPECT_EQ(rows, 2500u);
  EXPECT_NE(out.find("f 00000 \xc3\xa9\xff.dat   0.0k f 00001 "), std::string::npos);
  EXPECT_EQ(s.run("dir \"f 09999 \xc3\xa9\xff.dat\", wide"), 0);
  EXPECT_EQ(s.take_output(), "\nf 09999 \xc3\xa9\xff.dat   0.0k\n");
}

}  // namespace

namespace {

// The interpreter named by COMSPEC receives "-c" and exactly the typed
// command, as one argument; an empty command gives it no arguments at all.
class ShellCommand : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    // With no arguments the loop prints nothing, but the redirection still creates an empty
    // args.txt.
    write("args.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > args.txt\n");
    std::filesystem::permissions(root_ / "args.sh", std::filesystem::perms::owner_all);
    // Copied into a string because the setenv below may invalidate getenv's pointer.
    saved_ = std::getenv("COMSPEC") ? std::getenv("COMSPEC") : "";
    setenv("COMSPEC", (root_ / "args.sh").c_str(), 1);
  }
  void TearDown() override {
    if (saved_.empty()) unsetenv("COMSPEC");
    else setenv("COMSPEC", saved_.c_str(), 1);
    TempFolder::TearDown();
  }
  korex_test::Session s;
  std::string saved_;
};

TEST_F(ShellCommand, TheTypedCommandIsOneArgument) {
  const struct {
    const char* line;
    const char* arguments;
  } cases[] = {
      {"shell echo \"a  b\"; rm -rf nothing 'q;'", "[-c]\n[echo \"a  b\"; rm -rf nothing 'q;']\n"},
      {"!   ls $HOME `x` > f", "[-c]\n[ls $HOME `x` > f]\n"},
      {"shell", ""},
  };
  for (const auto& c : cases) {
    // Without this, a command that never reached the interpreter could match the previous case's
    // file.
    std::filesystem::remove(root_ / "args.txt");
    EXPECT_EQ(s.run(c.line), 0) << c.line;
    EXPECT_EQ(read("args.txt"), c.arguments) << c.line;
  }
  EXPECT_NE(s.take_output().find("K free, type EXIT to return to Korex)\n"), std::string::npos);
  setenv("COMSPEC", (root_ / "missing.sh").c_str(), 1);
  EXPECT_EQ(s.run("shell true"), 701);
}

}  // namespace
