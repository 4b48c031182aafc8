// Whole runs of the printer utility, in process: the console text, the
// printer byte stream and the code for the cases the run order fixes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graphcore/break_state.h"
#include "graphcore/graph_writer.h"
#include "graphcore/text_sink.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "rastik/driver.h"
#include "rastik/output_writer.h"

namespace rastik {
namespace {

// The banner also comes out with "nologo". Runs that fail while the options are still being
// scanned end before it is printed.
const char* kBanner =
    "\nKorex Dot-matrix Printer Display Utility\nVersion 2.2a, for graph files of Korex release 2\n";

// The code is the full integer from run_rastik, so values such as 1001 or -1 can be compared
// before a shell would cut them to their low byte.
struct Result {
  int code;
  std::string console, out;
};

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of its own, since other builds may run the same test at the
    // same time; its name is short, as the command line holds 254 characters.
    dir_ = ::testing::TempDir() + "RK" + std::to_string(std::random_device{}());
    // The folder's own name is in capitals, as the program shows names.
    for (size_t i = ::testing::TempDir().size(); i < dir_.size(); ++i)
      if (dir_[i] >= 'a' && dir_[i] <= 'z') dir_[i] = char(dir_[i] - 'a' + 'A');
    std::string mk = "mkdir -p '" + dir_ + "'";
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // folder.
    ASSERT_EQ(std::system(mk.c_str()), 0);
  }
  void TearDown() override {
    std::string rm = "rm -rf '" + dir_ + "'";
    (void)std::system(rm.c_str());
  }
  // Names on the command line use "\": a "/" there starts an option.
  std::string path(const std::string& name) {
    // The temporary folder's own slashes are turned as well, because the program sees the whole
    // name and not just its last part.
    std::string p = dir_ + "/" + name;
    for (char& ch : p)
      if (ch == '/') ch = '\\';
    return p;
  }
  // A name as the program shows it after normalisation: in capitals.
  std::string shown(const std::string& name) {
    // Meant for comparing with console text. The capitals cover the whole path, including the
    // temporary folder, so the result need not name a real file on the host.
    std::string p = path(name);
    for (char& ch : p)
      if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    return p;
  }
  // For the test's own file access. The program adds the extension and capitals itself: a run
  // given path("M") and path("OUT") uses M.DOT and OUT.PRN, so these full names are needed here.
  std::string native(const std::string& name) { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& data) {
    // The temporary stream closes at the end of the statement, so the data is in the file before a
    // run opens it. Binary mode keeps the graph bytes unchanged.
    std::ofstream(native(name), std::ios::binary) << data;
  }
  std::string read(const std::string& name) {
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(native(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void graph(const std::string& name, const graphcore::GraphWriter& w) {
    const std::vector<uint8_t>& b = w.bytes();
    write(name, std::string(b.begin(), b.end()));
  }
  Result run(std::vector<std::string> args) {
    graphcore::StringSink console;
    // Each run gets a new sink, since the tests compare the start, the tail or the whole of the
    // console text.
    return run_with(args, console);
  }
  // The caller supplies the console, so a derived sink can act in the middle of a run, as
  // BreakingConsole does.
  Result run_with(std::vector<std::string> args, graphcore::StringSink& console) {
    // The views point into args, which is held by value and so outlives the call to run_rastik.
    std::vector<std::string_view> views(args.begin(), args.end());
    graphcore::StringSink out;
    int code = run_rastik(views, console, out);
    return {code, console.text(), out.text()};
  }
  std::string dir_;
};

// A tiny page: 16 x 8 dots, bands of 8 rows, each sequence one letter.
const char* kMarkers =
    "layout { grid(16,8); length(16,8); clip(1,1); scheme(1,0,0,1,2,1,8,0,0,0);\n"
    " initialize('I'); reset('R'); eject('J'); prefix('P'); postfix('Q'); auxinit('A');\n"
    " lprefix('L'); lpostfix('E'); name('markers'); }\n";

TEST_F(RunTest, UsageAndNothingRequested) {
  Result none = run({});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.console, std::string(kBanner) + "\nSyntax is:\n\n    rastik infile [/options]\n\n");
  // A leading comma means options without a graph. That is no usage error, so the result is code 2
  // and a note where an empty command line gives 1 and the syntax.
  Result nologo = run({",", "nologo"});
  EXPECT_EQ(nologo.code, 2);
  EXPECT_EQ(nologo.console, std::string(kBanner) + "\nNOTE: No images were requested.\n");
  // The map alone needs no graph; the default device file is the installed one.
  Result map = run({",", "devmap"});
  EXPECT_EQ(map.code, 0) << map.console;
  EXPECT_NE(map.console.find("(Map of device file "), std::string::npos);
  EXPECT_NE(map.console.find("DEFAULT.DOT requested)\nlayout : Sixel graphics on the terminal\n"
                             "layout small: Sixel graphics, small\n"),
            std::string::npos)
      << map.console;
}

TEST_F(RunTest, OptionErrorsAndCodes) {
  // The second layout states only its grid and takes the rest, such as the scheme, from the first.
  // One band of 8 rows by 2000 columns needs 2000 bytes, which maximgk(1) cannot hold; the message
  // shows 2K.
  write("M.DOT", std::string(kMarkers) + "layout wide { grid(16,2000); }\n");
  graph("G.GPH", graphcore::GraphWriter(100, 100).end());
  const std::string dev = "devfile(" + path("M") + ")";
  // The tail is the expected end of the console text. The two rows with banner false fail in the
  // option scan; one of them shows that option names after the comma are case-sensitive.
  struct Case { std::vector<std::string> args; int code; std::string tail; bool banner = true; };
  const Case cases[] = {
      {{path("G"), "/C0"}, 508, "Invalid copies option\n"},
      {{path("G"), ",", "tblsize(33)"}, 506, "Invalid tblsize option\n"},
      {{path("G"), ",", "bufsize(11)"}, 507, "Invalid bufsize option\n"},
      {{path("G"), ",", "symsize(Z5)"}, 509, "Invalid symbol size option\n"},
      {{path("G"), ",", "COPIES(2)"}, 1, "Unrecognized option: COPIES\n", false},
      {{path("G"), ",", "resize(80,90)"}, 1, "Too many values for 'resize' option.\n", false},
      {{path("G"), ",", "devfile(" + path("NONE") + ")"}, 32,
       "\nUnable to open device file: " + shown("NONE.DOT") + "\n"},
      {{path("MISSING"), ",", dev, "output(" + path("O") + ")"}, 31,
       "\nUnable to open input file: " + shown("MISSING.GPH") + "\n"},
      {{path("G"), ",", dev, "layout(other)"}, 3, "Layout other not defined in C:" + shown("M.DOT") + ".\n"},
      {{path("G"), ",", dev, "layout(wide)", "maximgk(1)", "nologo"}, 999,
       "More memory (2K) is required for requested layout.\n"},
  };
  for (const Case& t : cases) {
    Result r = run(t.args);
    EXPECT_EQ(r.code, t.code) << t.args.back() << "\n" << r.console;
    // Fatal, because the subtraction in the next check would wrap around if the console text were
    // shorter than the tail.
    ASSERT_GE(r.console.size(), t.tail.size()) << r.console;
    EXPECT_EQ(r.console.substr(r.console.size() - t.tail.size()), t.tail) << t.args.back();
    // Searching backwards from position 0 can match only at the very start, so this tests whether
    // the text begins with the banner.
    EXPECT_EQ(r.console.rfind(kBanner, 0) == 0, t.banner) << t.args.back();
  }
}

TEST_F(RunTest, JobOrderCopiesAndEjects) {
  // The remote layout adds only setcopies, yet its runs send I, A, P and the rest, inherited from
  // the first layout. The %d becomes the number of copies.
  write("M.DOT", std::string(kMarkers) + "layout remote { setcopies('C%d'); }\n");
  write("X.INJ", "inj");
  graph("G.GPH", graphcore::GraphWriter(100, 100).end());
  const std::string dev = "devfile(" + path("M") + ")", out = "output(" + path("OUT") + ")";
  // The console field is searched for within the output, and an empty one matches any text, so
  // those rows check the bytes alone.
  struct Case { std::vector<std::string> options; std::string bytes; std::string console; };
  // Sixteen rows in bands of 8 give two PQ pairs, with no dots between them as the graph is empty.
  // Plain order is I, A, bands, R, J. Preject puts a J first, inject follows I, and the auxinit
  // option replaces A. Local copies repeat the bands after a J; remote copies send C3 before the
  // image and C1 at the end.
  const Case cases[] = {
      {{}, "IAPQPQRJ", "Printing to " + shown("OUT.PRN") + "\n"},
      {{"noeject"}, "IAPQPQR", ""},
      {{"preject", "noeject"}, "JIAPQPQR", ""},
      {{"preject", "inject(" + path("X") + ")", "auxinit('a')"}, "JIinjaPQPQRJ", ""},
      {{"layout(remote)", "copies(3)"}, "IAC3PQPQRJC1", " (3 copies generated remotely)\n"},
      {{"copies(2)"}, "IAPQPQJPQPQRJ", " (2 copies generated locally)\n"},
  };
  for (const Case& t : cases) {
    std::vector<std::string> args = {path("G"), ",", dev, out, "nologo"};
    args.insert(args.end(), t.options.begin(), t.options.end());
    Result r = run(args);
    EXPECT_EQ(r.code, 0) << r.console;
    EXPECT_EQ(read("OUT.PRN"), t.bytes) << args.back();
    EXPECT_NE(r.console.find(t.console), std::string::npos) << r.console;
  }
  // The listing and the description come before printing.
  Result r = run({path("G"), ",", dev, out, "nologo"});
  // The whole text is compared here, so any added or reordered message fails. "(markers)" is the
  // layout's name text.
  EXPECT_EQ(r.console, std::string(kBanner) + "(markers)\n\nBuilding image using " + shown("G.GPH") +
                           "\nPrinting to " + shown("OUT.PRN") + "\n");
}

TEST_F(RunTest, GraphErrorsNotesAndImages) {
  write("M.DOT", std::string(kMarkers) +
                     "layout two { grid(40,20); image a { clip(1,1); } image b { clip(20,1); } }\n");
  const std::string dev = "devfile(" + path("M") + ")", out = "output(" + path("OUT") + ")";
  // An unknown record code at offset 9: the job ends, nothing is printed.
  graphcore::GraphWriter bad(100, 100);
  // The position in the message below is 10, one more than this byte's offset.
  bad.byte(0x99).byte(0).byte(0);
  graph("BAD.GPH", bad);
  Result r = run({path("BAD"), ",", dev, out, "nologo"});
  // A bad graph does not fail the run: the code stays 0, and I, A, R and J still go out around the
  // missing bands.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(read("OUT.PRN"), "IARJ");
  EXPECT_NE(r.console.find("File not in Korex release 2 .gph format (at 10).\n"), std::string::npos)
      << "[" << r.console << "]";
  // Another release: the old-driver hint, no position.
  write("OLD.GPH", std::string("\x81\x84\x02\x02\x00\x10\x00\x10\x00\x0f", 10));
  r = run({path("OLD"), ",", dev, out, "nologo"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.console.find("File not in Korex release 2 .gph format.\n(Use old driver to print image)\n"),
            std::string::npos)
      << r.console;
  // Without its header, a graph is read when the option says so.
  graph("BARE.GPH", graphcore::GraphWriter(100, 100, true, false).line(0, 0, 100, 100).end());
  r = run({path("BARE"), ",", dev, out, "nologo", "gphfmt(1)"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.console.find("File not"), std::string::npos) << r.console;
  // An empty graph on this layout gives exactly the eight bytes IAPQPQRJ, so more than eight shows
  // that the line's dots were sent.
  EXPECT_GT(read("OUT.PRN").size(), 8u);
  // A file cut inside a record ends the run.
  graphcore::GraphWriter cut(100, 100);
  cut.byte(0x30).word(5);
  graph("CUT.GPH", cut);
  r = run({path("CUT"), ",", dev, out, "nologo"});
  EXPECT_EQ(r.code, 99);
  EXPECT_EQ(read("OUT.PRN"), "IA");  // what was sent stays; no reset or eject follows
  // The 24 is the length of the expected text, newlines included, and has to change with it; the
  // same holds for the 36 and 32 in later tests.
  EXPECT_EQ(r.console.substr(r.console.size() - 24), "\nPremature end of file!\n");

  // A line beyond the frame is clipped; unequal percentages are noted.
  graph("OFF.GPH", graphcore::GraphWriter(100, 100).line(50, 0, 50, 30000).end());
  // The two options scale the two directions separately, and the console lists the /| value before
  // the /_ value.
  r = run({path("OFF"), "/|80", "/_90", ",", dev, out, "nologo"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.console.find(" using " + shown("OFF.GPH") + " (80/90 %)"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("\nNOTEs:\n      Image not true Korex aspect.\n      Part of image was clipped.\n\n"),
            std::string::npos)
      << r.console;

  // Two requests take the two images; a third finds none.
  graph("G.GPH", graphcore::GraphWriter(100, 100).end());
  // The text sizes go to the requests in order: 100 for the first, which is not mentioned, and 150
  // for the second.
  r = run({path("G"), path("G"), ",", dev, out, "nologo", "layout(two)", "textsize(100,150)"});
  EXPECT_EQ(r.code, 0) << r.console;
  EXPECT_NE(r.console.find("\nBuilding images:\n                a; using " + shown("G.GPH") +
                           "\n                b; using " + shown("G.GPH") + " [text 150%]\n"),
            std::string::npos)
      << r.console;
  // Naming image b takes it directly, although a comes first in the layout.
  r = run({path("G"), "/Wb", ",", dev, out, "nologo", "layout(two)"});
  EXPECT_EQ(r.code, 0) << r.console;
  EXPECT_NE(r.console.find("\nBuilding image b; using " + shown("G.GPH") + "\n"), std::string::npos)
      << r.console;
  r = run({path("G"), path("G"), path("G"), ",", dev, out, "nologo", "layout(two)"});
  // Too many requests and an unknown image name share code 207, so the message is what tells them
  // apart.
  EXPECT_EQ(r.code, 207);
  EXPECT_NE(r.console.find("Not enough images defined in requested layout.\n"), std::string::npos);
  r = run({path("G"), ",", dev, out, "nologo", "layout(two)", "imageid(zz)"});
  EXPECT_EQ(r.code, 207);
  EXPECT_NE(r.console.find("Image zz not defined in requested layout.\n"), std::string::npos);
}

// A console that breaks the run, or counts a device error, as soon as
// printing starts.
class BreakingConsole : public graphcore::StringSink {
 public:
  explicit BreakingConsole(bool device_error) : device_error_(device_error) {}
  void write(std::string_view text) override {
    // The text is stored before anything is triggered, so the "Printing to" line stays in the
    // result.
    StringSink::write(text);
    // The phrase has to arrive within one write call; split over two, it would trigger nothing.
    if (text.find("Printing to") == std::string_view::npos) return;
    if (device_error_)
      graphcore::note_dos_error(0x1234, 0x56);
    else
      platform::raise_interrupt();
  }

 private:
  bool device_error_;
};

TEST_F(RunTest, BreaksAndDeviceErrorsEndTheRun) {
  write("M.DOT", kMarkers);
  graph("G.GPH", graphcore::GraphWriter(100, 100).line(1, 1, 90, 90).end());
  const std::vector<std::string> args = {path("G"), ",", "devfile(" + path("M") + ")",
                                         "output(" + path("OUT") + ")", "nologo"};
  BreakingConsole breaking(false);
  Result r = run_with(args, breaking);
  // The break is raised from inside the console write, so it falls at the same point in each run,
  // with no signal timing involved.
  EXPECT_EQ(r.code, 1001);
  // The exit status keeps the low byte: 1001 - 3 * 256 = 233.
  EXPECT_EQ(r.code & 0xFF, 233);
  EXPECT_EQ(r.console.substr(r.console.size() - 36), "\nPlot was canceled at your request.\n");
  EXPECT_EQ(read("OUT.PRN"), "");  // nothing more is sent
  BreakingConsole failing(true);
  std::vector<std::string> debug = args;
  debug.push_back("debug");
  r = run_with(debug, failing);
  EXPECT_EQ(r.code, 2001);
  // The AX and DI figures are the values that BreakingConsole passed to note_dos_error, shown in
  // hexadecimal.
  EXPECT_NE(r.console.find("DOS input/output error\n(Count=1, Last AX=1234, Last DI=56)\n"
                           "Plot was aborted due to error.\n"),
            std::string::npos)
      << r.console;
  // Break and error state belongs to the process and not to a run, so it is cleared for the tests
  // that follow.
  graphcore::reset_break_state();
}

TEST_F(RunTest, ShortWritesAreOutputErrors) {
  platform::File full;
  // On Linux this device opens normally but refuses writes as if the disk were full. Systems
  // without it skip the test.
  if (platform::create_file("/dev/full", full) != 0) GTEST_SKIP() << "no /dev/full";
  OutputWriter out;
  out.attach(full, Destination::file, 16);
  for (int i = 0; i < 40; ++i) out.emit(uint8_t(i));
  EXPECT_EQ(out.flush(), kOutputErrorCode);
  // Closing has to report the failure too, even though flush has already returned it.
  EXPECT_EQ(out.close(), kOutputErrorCode);
}

TEST_F(RunTest, ScalingCheck) {
  write("S.DOT", "layout { scheme(1,0,0,1,2,1,8,0,0,0); length(20000,20000); }\n");
  graph("G.GPH", graphcore::GraphWriter(100, 100).end());
  const std::string dev = "devfile(" + path("S") + ")";
  // The product counts, not the percentage: 20000 at 255 % is 51000 and is refused, while 1000 at
  // 255 % is 2550 and passes in the second run.
  Result r = run({path("G"), ",", dev, "output(" + path("O") + ")", "nologo", "resize(255)"});
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.console.substr(r.console.size() - 32), "error: Illegal scaling value(s)\n");
  write("T.DOT", "layout { scheme(1,0,0,1,2,1,8,0,0,0); length(1000,1000); }\n");
  r = run({path("G"), ",", "devfile(" + path("T") + ")", "output(" + path("O") + ")", "nologo",
           "resize(255)"});
  EXPECT_EQ(r.code, 0) << r.console;
}

}  // namespace
}  // namespace rastik
