/*
 * Runs vectik in process through run(), with real files in a scratch folder and string sinks in
 * place of the console, and checks the status, the messages and the plot stream. The fixture
 * prepares a plotter description and a small graph; a test may add more files, calls vectik() and
 * then compares the captured text or the file the run wrote. File names are relative, so
 * everything rests on the current folder that SetUp changes and TearDown restores. The cases go
 * from wrong arguments and unusable files to finished plots.
 */
#include "vectik/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphcore/graph_writer.h"
#include "test_support.h"

namespace vectik {
namespace {

namespace fs = std::filesystem;

const std::string kBanner =
    "\nKorex Plotter Display Utility\nVersion 2.05 -- draws Korex graph files on pen plotters\n";

// A scratch folder holding the test plotter (TEST.PEN) and a small graph
// (G.GPH), made the current folder for the run.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    // The name joins the random seed and the test's own name, so the tests of this fixture do not
    // share files. The folder is cleared before use because a run that was cut short may have left
    // its files there.
    folder_ = fs::temp_directory_path() /
              ("vectik_run_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
    write("TEST.PEN", vectik_test::description_text());
    graphcore::GraphWriter g(1000, 1000);
    g.line(100, 100, 200, 200).end();
    // A fatal failure here makes the framework skip the test body, so no test goes on without its
    // graph.
    ASSERT_EQ(g.save("G.GPH"), 0);
  }
  void TearDown() override {
    // The folder is left before it is deleted: some systems refuse to remove the current folder,
    // and elsewhere the next SetUp would ask for a current path that no longer exists.
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }
  static void write(const std::string& name, const std::string& data) {
    // The temporary stream closes at the end of this statement, so the data are in the file before
    // a run opens it. Binary mode keeps CR LF line ends and graph bytes as given.
    std::ofstream(name, std::ios::binary) << data;
  }
  // A missing file reads as an empty string, so a plot that was not written shows up as a failed
  // comparison.
  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs vectik G /DTEST /N plus args; returns the status, messages in out.
  int vectik(std::vector<std::string> args, bool defaults = true) {
    // The defaults go in front: {"/P1x"} runs as G /DTEST /N /P1x. Tests that choose their own
    // graph or plotter pass false.
    if (defaults) args.insert(args.begin(), {"G", "/DTEST", "/N"});
    graphcore::StringSink console, errors;
    int status = run(args, console, errors);
    out = console.text();
    err = errors.text();
    return status;
  }
  std::string after_banner() const {
    // Without the banner the whole output comes back behind a "<", so an exact comparison fails
    // and shows everything that was printed.
    return out.compare(0, kBanner.size(), kBanner) == 0 ? out.substr(kBanner.size()) : "<" + out;
  }

  std::string out, err;
  fs::path previous_, folder_;
};

// The banner is expected even when the run stops at its arguments. The syntax text answers any
// count of file names other than one, and "/N" alone counts as none.
TEST_F(RunTest, UsageAndOptionErrors) {
  const std::string usage = "\nSyntax is:\n\n    vectik infile [/options]\n\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{}, 1, usage},
      {{"a", "b"}, 1, usage},
      {{"/N"}, 1, usage},
      {{"a", "/q"}, 5, "Invalid option: 'Q'\n"},
      {{"/Cx", "a", "b"}, 66, "Bad value \"x\" for 'Copies' option\n"},  // options come first
      {{"a", "/C-1"}, 66, "Bad value \"-1\" for 'Copies' option\n"},
      {{"a", "/G3"}, 66, "Bad value \"3\" for 'Gdlfile type' option\n"},
      {{"a", "/Nx"}, 66, "Bad value \"x\" for 'nologo' option\n"},
      {{"a", "/Xy"}, 66, "Bad value \"y\" for 'Xtra' option\n"},
      {{"a", "/&1"}, 66, "Bad value \"1\" for 'Debug' option\n"},
      {{"a", "/*z"}, 66, "Bad value \"z\" for 'Dotsize' option\n"},
      {{"a", "/R1x"}, 66, "Bad value \"1x\" for 'Resize' option\n"},
      {{"a", "/%YQ"}, 66, "Bad value \"YQ\" for 'Resize' option\n"},
      {{"a", "/Sq9"}, 66, "Bad value \"q9\" for 'Symbolsize' option\n"},
      {{"a", "/FO9x"}, 66, "Bad value \"O9x\" for 'Symbolsize' option\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vectik(c.args, false), c.status) << c.message;
    EXPECT_EQ(after_banner(), c.message);
  }
}

TEST_F(RunTest, OverridesThatFailAgainstTheDescription) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"/P1x"}, 6, "Bad value \"1x\" for 'Penmap' option\n"},
      {{"/P17"}, 9, "Bad value \"17\" for 'Penmap (no pen #7)' option\n"},
      {{"/S_1/2", "/S100"}, 7, "Bad value \"1/2\" for 'Conflicting Figsize' option\n"},
      {{"/S_x"}, 7, "Bad value \"x\" for 'Figsize' option\n"},
      {{"/S99999"}, 7, "Bad value \"9999/9999/9999/9999/9999/9999/9999/\" for 'Figsize' option\n"},
      {{"/T1x"}, 8, "Bad value \"1x\" for 'Thickness' option\n"},
      {{"/IMISSING"}, 45, "\nUnable to open inject file: MISSING.PLF\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vectik(c.args), c.status) << c.message;
    std::string text = after_banner();
    // Only the end of the output is compared, since other text may come before the message. With
    // 60 characters of output and a message of 40, the comparison starts at 20; the min keeps the
    // start from wrapping below zero when the output is the shorter one.
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), c.message.size())), c.message);
  }
}

TEST_F(RunTest, FilesThatCannotBeUsed) {
  write("BAD.PEN", vectik_test::description_text({{7, "'PA' 300"}}));
  std::string good = vectik_test::description_text();
  write("SHORT.PEN", good.substr(0, good.size() / 2));
  // The lengths are given explicitly because the data hold zero bytes, at which a string built
  // from the bare literal would end.
  write("OLD.GPH", std::string("\x81\x84\x02\x02\x00", 5));
  write("RES.GPH", std::string("\x81\x84\x01\x02\x01\x00\x01\x00\x01", 9));
  write("CUT.GPH", std::string("\x81\x84\x01\x02\x00\xe8\x03\xe8\x03\x30\x01", 11));
  write("CODE.GPH", std::string("\x81\x84\x01\x02\x00\xe8\x03\xe8\x03\x99", 10));
  const std::string not_format = "\nFile not Korex release 2 .gph format.\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"G", "/DNOPE"}, 45, "\nUnable to open device file: NOPE.PEN\n"},
      {{"G", "/DBAD"}, 98, "Device file is invalid or obsolete\n"},
      {{"G", "/DSHORT"}, 99, "\nPremature end of input file!\n"},
      {{"NONE", "/DTEST"}, 45, "\nUnable to open input file: NONE.GPH\n"},
      {{"LPT1", "/DTEST"}, 44, "\nBad filename for input file: LPT1\n"},
      {{"OLD", "/DTEST", "/N"}, 921, not_format + "(Use old driver to print image)\n"},
      {{"RES", "/DTEST", "/N"}, 921, not_format},
      {{"CODE", "/DTEST", "/N"}, 921, not_format},
      {{"G", "/DTEST", "/N", "/G1"}, 921, not_format},  // the header is read as data
      {{"CUT", "/DTEST", "/N"}, 99, "\nPremature end of input file!\n"},
      {{"G", "/DTEST", "/OG.GPH"}, 45, "\nUnable to open output file: G.GPH\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vectik(c.args, false), c.status) << c.message;
    std::string text = after_banner();
    // The runs get to different points before they stop, and some lack /N, so the message is
    // looked for anywhere in the output.
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
  // The last case names the input graph as its output. The size is that of the file SetUp saved,
  // so the refusal has to come before anything truncates it.
  EXPECT_EQ(read("G.GPH").size(), 20u);  // the graph was not overwritten
}

TEST_F(RunTest, PlotsWithTheRunOrderAndMessages) {
  write("PRE.PLF", "<prefix>");
  ASSERT_EQ(vectik({"/IPRE", "/X", "/+"}), 0);
  EXPECT_EQ(after_banner(), "(Test plotter)\n\nPlotting to G.OUT\n");
  // The stream fixes the order: the injected file, G; ahead of the start string I;, then X;, the
  // drawing, the end string E; and G; once more.
  EXPECT_EQ(read("G.OUT"), "<prefix>G;I;X;U;P1;T1;M100,100;D;M200,200;U;P0;E;G;");

  // The changed lines show up in the result: the start string becomes the contents of PRE.PLF, the
  // end string takes the copy count (/C3 gives E3;), and PLOT in place of "=" names the output
  // PLOT.OUT instead of after the graph.
  write("INC.PEN", vectik_test::description_text({{5, "#include PRE"}, {38, "5 6 0"},
                                                  {6, "'E%d;'"}, {3, "PLOT"}}));
  ASSERT_EQ(vectik({"G", "/DINC", "/N", "/C3", "/-"}, false), 0);
  EXPECT_EQ(read("PLOT.OUT"), "<prefix>U;P1;T1;M100,100;D;M200,200;U;P0;E3;");

  ASSERT_EQ(vectik({"/Ostdout.x"}), 0);  // only the bare name is the standard output
  // The option was given in lower case, so on a case-sensitive file system this also checks that
  // the name is raised to upper case.
  EXPECT_EQ(read("STDOUT.X").substr(0, 2), "I;");
}

TEST_F(RunTest, ResizeMessagesAndNotes) {
  graphcore::GraphWriter g(1000, 1000);
  // The line starts at x = -10, outside the frame, which is what brings up the clipping note.
  g.line(-10, 100, 200, 200).end();
  ASSERT_EQ(g.save("NEG.GPH"), 0);
  // Unequal scales print as Y/X, so /RX150 alone gives 100/150, and they add the aspect note. A
  // scale of 100 prints nothing, and two notes turn the heading into NOTES.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"G", "/R150"}, "\nPlotting to G.OUT (150%)\n"},
      {{"G", "/RX150"},
       "\nPlotting to G.OUT (100/150 %)\n\nNOTE:\n      Image not true Korex aspect.\n\n"},
      {{"G", "/RY80", "/RX90", "/RT50"},
       "\nPlotting to G.OUT (80/90 %) [text 50%]\n\nNOTE:\n      Image not true Korex aspect.\n\n"},
      {{"G", "/R100", "/%t105"}, "\nPlotting to G.OUT [text 105%]\n"},
      {{"NEG"}, "\nPlotting to NEG.OUT\n\nNOTE:\n      Part of image was clipped.\n\n"},
      {{"NEG", "/rY50"},
       "\nPlotting to NEG.OUT (50/100 %)\n\nNOTES:\n      Image not true Korex aspect.\n"
       "      Part of image was clipped.\n\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("/DTEST");
    args.push_back("/N");
    EXPECT_EQ(vectik(args, false), 0);
    EXPECT_EQ(after_banner(), "(Test plotter)\n" + c.message);
  }
  // The logo is drawn unless N is given; its own clipping is no note.
  ASSERT_EQ(vectik({"G", "/DTEST"}, false), 0);
  EXPECT_EQ(after_banner(), "(Test plotter)\n\nPlotting to G.OUT\n");
  // The logo text arrives through the label command of the test plotter, 'L%s;'.
  EXPECT_NE(read("G.OUT").find("LKOREX;"), std::string::npos);
}

TEST_F(RunTest, OverridesReachThePlot) {
  graphcore::GraphWriter g(1000, 1000);
  g.pen(2).sized_symbol(500, 500, 10, 0).symbol(600, 600, 1).end();
  ASSERT_EQ(g.save("SYM.GPH"), 0);
  ASSERT_EQ(vectik({"SYM", "/DTEST", "/N", "/P33", "/T5", "/S.250", "/SO300", "/&"}, false), 0);
  // The debug border comes first, in logical pen 2: physical pen 3 with
  // width 5. The dot keeps its place; the large circle is three times its
  // normal size of 4 units.
  std::string plot = read("SYM.OUT");
  EXPECT_EQ(plot.substr(0, 17), "I;U;P3;T5;M0,0;D;");
  // A dot without a dot size is just the pen put down at its place.
  EXPECT_NE(plot.find("M500,500;D;"), std::string::npos);
  EXPECT_NE(plot.find("M600,600;C12;"), std::string::npos);
  // A dot size makes dots small circles.
  ASSERT_EQ(vectik({"SYM", "/DTEST", "/N", "/*7"}, false), 0);
  EXPECT_NE(read("SYM.OUT").find("M500,500;C7;"), std::string::npos);
}

}  // namespace
}  // namespace vectik
