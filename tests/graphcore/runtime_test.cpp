/*
 * Exercises the buffered byte reader, the device and file name rules, the search for device files,
 * the reporting of interrupted runs and the timers. The fixture gives the tests a temporary folder
 * and clears the break state after each one, since a noted device error outlives the call that
 * noted it. A test writes its files, attaches a reader to one and pulls bytes until a negative
 * value comes back. The timer tests need no folder and take their time from a variable that they
 * set before starting or stopping a timer.
 */
#include <cstdlib>

#include "graphcore/break_state.h"
#include "graphcore/byte_reader.h"
#include "graphcore/names.h"
#include "graphcore/timers.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace graphcore;

class Runtime : public TempFolder {
 protected:
  void TearDown() override {
    // A device error left over from one test would stop the marked reader in another at its next
    // refill, and would raise the Count=1 that the report test expects.
    reset_break_state();
    TempFolder::TearDown();
  }
  // Reads the whole file through a reader of the given buffer size.
  std::string drain(const std::string& name, std::size_t size, EndStyle style, int* error,
                    std::int64_t* last_position = nullptr) {
    platform::File f;
    EXPECT_EQ(platform::open_read(name, f), 0);
    ByteReader reader;
    EXPECT_EQ(attach_file(reader, f, "input", size, style), 0);
    std::string out;
    // b is an int so that a data byte of 255 stays distinct from the negative end value. The
    // marker 0x1a is not negative and is collected like data.
    for (int b; (b = get_byte(reader)) >= 0;) {
      out.push_back(static_cast<char>(b));
      if (last_position != nullptr) *last_position = input_position(reader);
    }
    *error = reader.error;
    platform::close_file(f);
    return out;
  }
};

TEST_F(Runtime, MarkedReaderAppendsOneEndByte) {
  struct Case { std::string data; std::size_t buffer; std::string seen; } cases[] = {
      {"abc", 255, "abc\x1a"},
      {"abc\x1a", 255, "abc\x1a"},          // no second marker
      {"abcdefgh", 3, "abcdefgh\x1a"},      // across buffer-fulls
      {"abcdef", 3, "abcdef"},              // ends exactly at a buffer-full: no marker
      {"x", 0, "x\x1a"},                    // 0 asks for 128
  };
  for (const Case& c : cases) {
    write("f.bin", c.data);
    int error = 0;
    EXPECT_EQ(drain("f.bin", c.buffer, EndStyle::marked, &error), c.seen) << c.data;
    // Even a normal end leaves this code, because drain reads on until the reader has nothing more
    // to give.
    EXPECT_EQ(error, kPrematureEndCode);
  }
}

TEST_F(Runtime, PlainReaderAddsNothing) {
  write("f.bin", "abcde");
  int error = 0;
  EXPECT_EQ(drain("f.bin", 128, EndStyle::plain, &error), "abcde");
  EXPECT_EQ(error, kPrematureEndCode);
}

TEST_F(Runtime, DeviceErrorStopsTheMarkedReaderAtTheNextBuffer) {
  write("f.bin", "abcdef");
  platform::File f;
  ASSERT_EQ(platform::open_read("f.bin", f), 0);
  ByteReader reader;
  ASSERT_EQ(attach_file(reader, f, "input", 3), 0);
  EXPECT_EQ(get_byte(reader), 'a');
  // The buffer of three already holds "abc", so b and c still come out. The refill that would
  // bring "def" is refused, and no 0x1a takes its place.
  note_dos_error(0x1234, 0x0102);
  EXPECT_EQ(get_byte(reader), 'b');
  EXPECT_EQ(get_byte(reader), 'c');
  EXPECT_EQ(get_byte(reader), kEndOfData);
  EXPECT_EQ(reader.error, kPrematureEndCode);
  platform::close_file(f);
}

TEST_F(Runtime, PositionPutBackAndText) {
  write("f.bin", "0123456789");
  platform::File f;
  ASSERT_EQ(platform::open_read("f.bin", f), 0);
  ByteReader reader;
  ASSERT_EQ(attach_file(reader, f, "input", 4), 0);
  EXPECT_EQ(input_position(reader), 0);
  std::uint8_t five[5];
  // Five bytes through a buffer of four need a refill, so the position must add the bytes of the
  // first buffer-full to those used in the second: 4 + 1 = 5.
  ASSERT_EQ(read_bytes(reader, five, 5), 0);
  EXPECT_EQ(input_position(reader), 5);
  put_back(reader);
  EXPECT_EQ(input_position(reader), 4);
  EXPECT_EQ(get_byte(reader), '4');
  platform::close_file(f);

  ByteReader text;
  ASSERT_EQ(attach_text(text, "ab", "command line"), 0);
  EXPECT_EQ(get_byte(text), 'a');
  EXPECT_EQ(get_byte(text), 'b');
  EXPECT_EQ(get_byte(text), kEndOfData);  // a text is already at its end: no marker
}

TEST(Names, Normalisation) {
  // result is the device's number, 0 for a file name and -1 for an empty one. The extension is
  // added only where the last part has no dot: "f." keeps its bare dot, and a drive alone, "a:",
  // gets nothing.
  struct Case { const char* in; const char* ext; const char* out; int result; } cases[] = {
      {"prn", "DOT", "PRN:", kDevicePrn},
      {"lpt2:", "DOT", "LPT2:", kDeviceLpt2},
      {"aux", "PRN", "AUX:", kDeviceAux},
      {"com1", "PRN", "COM1:", kDeviceCom1},
      {"graph", "gph", "GRAPH.GPH", 0},
      {"sales.prn", "GPH", "SALES.PRN", 0},
      {"dir.x\\graph", "GPH", "DIR.X\\GRAPH.GPH", 0},  // the dot is in a folder name
      {"a:", "GPH", "A:", 0},
      {"c:\\g\\f.", "GPH", "C:\\G\\F.", 0},
      {"prn.gph", "GPH", "PRN.GPH", 0},
      {"", "GPH", "", -1},
  };
  for (const Case& c : cases) {
    // normalize_name rewrites its argument in place, so each case works on a copy.
    std::string name = c.in;
    EXPECT_EQ(normalize_name(name, c.ext), c.result) << c.in;
    EXPECT_EQ(name, c.out) << c.in;
  }
  std::string con = "con";
  EXPECT_EQ(normalize_name(con, "PEN", kPlotterDevices), 6);
  EXPECT_EQ(con, "CON:");
  EXPECT_EQ(base_name("C:\\GRAPHS\\SALES.GPH"), "SALES");
  EXPECT_EQ(base_name("a:graph"), "graph");
}

TEST(Names, SearchPathEntries) {
  // Both ';' and ':' separate entries, yet the colon after a drive letter stays with it. Text
  // after a blank is dropped up to the next separator, and empty entries yield no folder.
  struct Case { const char* path; std::vector<std::string> folders; } cases[] = {
      {"C:\\BIN;D:\\TOOLS", {"C:\\BIN", "D:\\TOOLS"}},
      {"  C:\\BIN ignored;X", {"C:\\BIN", "X"}},
      {"/usr/bin:/bin", {"/usr/bin", "/bin"}},
      {";;", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> folders;
    split_search_path(c.path, folders);
    EXPECT_EQ(folders, c.folders) << c.path;
  }
}

TEST_F(Runtime, DeviceFileSearchOrder) {
  // Copied into a string at once, since the setenv below may invalidate the pointer that getenv
  // returned.
  std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  write("path1/EPSON.DOT", "p");
  write("home/epson.dot", "h");
  write("home/ONLY.DOT", "h");
  write("here/LOCAL.DOT", "l");
  std::string path1 = (root_ / "path1").string();
  setenv("PATH", ("/nonexistent:" + path1).c_str(), 1);
  setenv("KOREX_HOME", (root_ / "home").string().c_str(), 1);

  // EPSON.DOT exists in both path1 and home, so getting the path1 copy shows that PATH is searched
  // before KOREX_HOME.
  std::string name = "EPSON.DOT";
  EXPECT_EQ(find_device_file(name), 1);
  EXPECT_EQ(name, path1 + "\\EPSON.DOT");
  name = "ONLY.DOT";
  EXPECT_EQ(find_device_file(name), 1);
  EXPECT_EQ(platform::native_path(name), (root_ / "home" / "ONLY.DOT").string());
  name = "HERE\\LOCAL.DOT";  // relative to the current folder, found in any case
  EXPECT_EQ(find_device_file(name), 1);
  EXPECT_EQ(name[0], 'C');
  EXPECT_EQ(name[1], ':');
  name = "NONE.DOT";
  EXPECT_EQ(find_device_file(name), 0);
  EXPECT_EQ(name, "NONE.DOT");
  // The file now exists in loc alone. The search ending at home still misses it and the one ending
  // at korexloc finds it, so the last argument decides whether that folder is looked at.
  write("loc/NONE.DOT", "k");
  setenv("KOREXLOC", (root_ / "loc").string().c_str(), 1);
  EXPECT_EQ(find_device_file(name, LastFolder::home), 0);
  EXPECT_EQ(find_device_file(name, LastFolder::korexloc), 1);

  // The environment belongs to the whole process, so these settings would otherwise reach the
  // tests that run afterwards.
  unsetenv("KOREXLOC");
  unsetenv("KOREX_HOME");
  setenv("PATH", saved_path.c_str(), 1);
}

TEST_F(Runtime, InterruptedRunReports) {
  StringSink console;
  EXPECT_EQ(report_interrupted_run(console, true), 0);
  EXPECT_EQ(console.text(), "");
  // AX is reported in full as 1f02, but of DI 0x130c only the low byte, 0c, appears.
  note_dos_error(0x1f02, 0x130c);
  EXPECT_TRUE(run_interrupted());
  EXPECT_EQ(report_interrupted_run(console, true), kDeviceErrorCode);
  EXPECT_EQ(console.text(),
            "DOS input/output error\n(Count=1, Last AX=1f02, Last DI=0c)\nPlot was aborted due to error.\n");
  console.clear();
  EXPECT_EQ(report_interrupted_run(console, false), kDeviceErrorCode);
  EXPECT_EQ(console.text(), "DOS input/output error\nPlot was aborted due to error.\n");
  console.clear();
  // The device error was not reset, yet the report now holds the cancel message alone: a cancel
  // takes precedence over an error.
  platform::raise_interrupt();
  EXPECT_EQ(report_interrupted_run(console, false), kCanceledCode);
  EXPECT_EQ(console.text(), "Plot was canceled at your request.\n");
}

ClockTime fake_time;
ClockTime fake_now() { return fake_time; }

TEST(Timers, AccumulateAndReport) {
  Timers timers;
  timers.now = fake_now;
  EXPECT_EQ(name_timer(timers, 1, "Read device file"), 0);
  name_timer(timers, 2, "Build image");
  // Timers are numbered 1 to 8, so 0 and 9 give -1. Stopping one that is not running, or starting
  // one that is, gives 1 and changes nothing in its total.
  EXPECT_EQ(start_timer(timers, 0), -1);
  EXPECT_EQ(stop_timer(timers, 9), -1);
  EXPECT_EQ(stop_timer(timers, 1), 1);

  StringSink console;
  report_timers(timers, console);
  EXPECT_EQ(console.text(), "    (No timers currently active)\n\n");

  fake_time = {1, 59, 59, 95};
  EXPECT_EQ(start_timer(timers, 1), 0);
  EXPECT_EQ(start_timer(timers, 1), 1);
  fake_time = {2, 0, 0, 5};
  EXPECT_EQ(stop_timer(timers, 1), 0);  // 0.10 s across the hour
  fake_time = {3, 0, 0, 0};
  start_timer(timers, 1);
  // This run lasts 1:01:01.95. With the earlier 0.10 s the hundredths reach 105 and carry, giving
  // the 01:01:02.05 reported below.
  fake_time = {4, 1, 1, 95};
  stop_timer(timers, 1);
  start_timer(timers, 2);
  console.clear();
  report_timers(timers, console);
  EXPECT_EQ(console.text(),
            "     1. 01:01:02.05  Read device file\n"
            "     2. 00:00:00.00* Build image\n"
            "    (*  - indicates timer currently active)\n\n");

  // Used but none running: no legend line.
  stop_timer(timers, 2);
  console.clear();
  report_timers(timers, console);
  // The legend and the "No timers" line both begin with this text, so neither may appear.
  EXPECT_EQ(console.text().find("    ("), std::string::npos);

  Timers midnight;
  midnight.now = fake_now;
  fake_time = {23, 59, 59, 50};
  start_timer(midnight, 8);
  fake_time = {0, 0, 0, 50};
  stop_timer(midnight, 8);
  // Timer 8 is stored at index 7. Its stop time is earlier than its start, so a day is added: from
  // 23:59:59.50 to 0:00:00.50 is one second.
  EXPECT_EQ(midnight.timers[7].total.seconds, 1);
  EXPECT_EQ(midnight.timers[7].total.hours, 0);
}

}  // namespace
