// The real program end to end: sixel output decoded by ImageMagick must
// show exactly the dots the rasterizer set (read back from a row-mode dump
// of the same page), and a page printed in strips must give the same
// bytes as a page printed whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "graphcore/graph_writer.h"
#include "tests/support/needs_tool.h"

namespace {

using Dots = std::set<std::pair<int, int>>;

std::string slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void spill(const std::string& name, const std::string& data) {
  std::ofstream(name, std::ios::binary) << data;
}

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of its own, since other builds may run the same test at the
    // same time.
    dir_ = ::testing::TempDir() + "RKOUT" + std::to_string(std::random_device{}());
    // The folder's own name is in capitals, as the program shows names.
    for (size_t i = ::testing::TempDir().size(); i < dir_.size(); ++i)
      if (dir_[i] >= 'a' && dir_[i] <= 'z') dir_[i] = char(dir_[i] - 'a' + 'A');
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "'").c_str()), 0);
    // A graph with every kind of figure.
    graphcore::GraphWriter g(23063, 32000);
    g.line(1000, 1000, 22000, 31000)
        .line(22000, 1000, 1000, 31000)
        .shaded_box(3000, 3000, 9000, 12000, 1)
        .pie_slice(15000, 22000, 5000, 0, 20000, 2)
        .text_size(1500, 1000)
        .text(20000, 16000, 0, 0, std::string("Rastik 0123", 11) + '\0')
        .text(12000, 2000, 1, 128, std::string("up", 2) + '\0')
        .symbol(11000, 16000, 1)
        .symbol(11000, 18000, 2)
        .symbol(11000, 20000, 3)
        .symbol(11000, 22000, 5)
        .symbol(11000, 24000, 6)
        .pen(3)
        .line(500, 500, 500, 31500)
        .end();
    spill(dir_ + "/G.GPH", std::string(g.bytes().begin(), g.bytes().end()));
  }
  void TearDown() override { (void)std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Runs the program in the test folder; each argument is quoted for the shell.
  int rastik(std::initializer_list<std::string> args, const std::string& environment = "") {
    std::string cmd = std::string("cd '") + dir_ + "' && " + environment + " '" + RASTIK_PROGRAM + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " 2>console.txt";
    return WEXITSTATUS(std::system(cmd.c_str()));
  }

  // The dots of a row-mode dump: "<" four digits of count, the bytes, ">".
  Dots dump_dots(const std::string& data) {
    Dots dots;
    size_t i = 0;
    int row = 0;
    while (i < data.size() && data[i] == '<') {
      int n = std::atoi(data.substr(i + 1, 4).c_str());
      i += 5;
      for (int k = 0; k < n; ++k) {
        unsigned char b = static_cast<unsigned char>(data[i + size_t(k)]);
        for (int bit = 0; bit < 8; ++bit)
          if (b & (0x80 >> bit)) dots.insert({row, k * 8 + bit});
      }
      i += size_t(n);
      EXPECT_EQ(data[i], '>');
      ++i;
      ++row;
    }
    EXPECT_EQ(i, data.size());
    return dots;
  }

  std::string dir_;
};

constexpr const char* kPage = " length(200,280); pensize(123456789); ";

TEST_F(OutputTest, SixelDecodesToTheRasterizersDots) {
  if (std::system("convert -version > /dev/null 2>&1") != 0) KOREX_TOOL_MISSING("ImageMagick's convert");
  std::string six = slurp(std::string(RASTIK_DATA_DIR) + "/SIXEL.DOT");
  six += std::string("layout test {") + kPage + "}\n";
  spill(dir_ + "/SIX.DOT", six);
  spill(dir_ + "/DUMP.DOT", std::string("layout test { scheme(0,0,8,0,4,1,8,0,0,0); lprefix('<');"
                                        " lpostfix('>');") + kPage + "}\n");
  ASSERT_EQ(rastik({"G", "/OOUT.SIX", ",", "devfile(SIX)", "layout(test)"}), 0) << slurp(dir_ + "/console.txt");
  ASSERT_EQ(rastik({"G", "/OOUT.RAW", ",", "devfile(DUMP)", "layout(test)"}), 0) << slurp(dir_ + "/console.txt");
  Dots want = dump_dots(slurp(dir_ + "/OUT.RAW"));
  ASSERT_GT(want.size(), 2000u);

  ASSERT_EQ(std::system(("cd '" + dir_ + "' && convert OUT.SIX -compress none OUT.PBM").c_str()), 0);
  std::istringstream pbm(slurp(dir_ + "/OUT.PBM"));
  std::string magic;
  int width = 0, height = 0;
  pbm >> magic >> width >> height;
  ASSERT_EQ(magic, "P1");
  Dots got;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      int v = 0;
      pbm >> v;
      if (v) got.insert({r, c});
    }
  EXPECT_EQ(got, want);
}

TEST_F(OutputTest, StripsGiveTheSameBytes) {
  // The laser layout at 300 dpi, whole and in strips of a quarter page.
  spill(dir_ + "/LASER.DOT", slurp(std::string(RASTIK_DATA_DIR) + "/LASERJET.DOT"));
  spill(dir_ + "/PINS.DOT", slurp(std::string(RASTIK_DATA_DIR) + "/EPSON24.DOT"));
  std::string laser = "LASER", pins = "PINS";
  ASSERT_EQ(rastik({"G", "/OWHOLE", ",", "devfile(" + laser + ")"}), 0) << slurp(dir_ + "/console.txt");
  ASSERT_EQ(rastik({"G", "/OSTRIPS", ",", "devfile(" + laser + ")", "maximgk(240)"}), 0);
  std::string whole = slurp(dir_ + "/WHOLE.PRN"), strips = slurp(dir_ + "/STRIPS.PRN");
  EXPECT_GT(whole.size(), 10000u);
  EXPECT_TRUE(whole == strips) << whole.size() << " " << strips.size();
  // Upright on the page as well.
  ASSERT_EQ(rastik({"G", "/OWHOLE", ",", "devfile(" + laser + ")", "layout(portrait)"}), 0);
  ASSERT_EQ(rastik({"G", "/OSTRIPS", ",", "devfile(" + laser + ")", "layout(portrait)", "maximgk(100)"}), 0);
  EXPECT_TRUE(slurp(dir_ + "/WHOLE.PRN") == slurp(dir_ + "/STRIPS.PRN"));
  // A column-mode printer as well.
  ASSERT_EQ(rastik({"G", "/OWHOLE", ",", "devfile(" + pins + ")"}), 0);
  ASSERT_EQ(rastik({"G", "/OSTRIPS", ",", "devfile(" + pins + ")", "maximgk(20)"}), 0);
  EXPECT_TRUE(slurp(dir_ + "/WHOLE.PRN") == slurp(dir_ + "/STRIPS.PRN"));
}

TEST_F(OutputTest, PrinterAndSerialPortsGoToTheirDevices) {
  spill(dir_ + "/M.DOT", "layout { grid(8,8); scheme(1,0,0,1,2,1,8,0,0,0); initialize('I'); reset('R'); }");
  struct Case { const char* name; const char* variable; };
  for (Case t : {Case{"lpt2", "KOREX_LPT2"}, Case{"aux", "KOREX_AUX"}, Case{"prn:", "KOREX_PRN"}}) {
    std::string node = dir_ + "/PORT.OUT";
    std::remove(node.c_str());
    ASSERT_EQ(rastik({"G", "/O" + std::string(t.name), ",", "devfile(M)", "nologo"},
                     std::string(t.variable) + "='" + node + "'"),
              0)
        << slurp(dir_ + "/console.txt");
    EXPECT_EQ(slurp(node), "IR") << t.name;
  }
  EXPECT_NE(slurp(dir_ + "/console.txt").find("Printing to PRN:"), std::string::npos);
  // "=" names the output after the first graph, in the current folder.
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/GRAPHS' && cp '" + dir_ + "/G.GPH' '" + dir_ +
                         "/GRAPHS/SALES.GPH'").c_str()),
            0);
  ASSERT_EQ(rastik({"GRAPHS\\SALES", "/O=", ",", "devfile(M)", "nologo"}), 0);
  EXPECT_EQ(slurp(dir_ + "/SALES.PRN"), "IR");
}

TEST_F(OutputTest, AReaderThatGoesAwayIsAnOutputError) {
  // Half a megabyte of laser rows into a pipe nobody reads.
  spill(dir_ + "/LASER.DOT", slurp(std::string(RASTIK_DATA_DIR) + "/LASERJET.DOT"));
  std::string cmd = std::string("cd '") + dir_ + "' && ( '" + RASTIK_PROGRAM +
                    "' G /Ostdout , 'devfile(LASER)' 2>console.txt; echo $? > status.txt ) | true";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(slurp(dir_ + "/status.txt"), "199\n");
  std::string console = slurp(dir_ + "/console.txt");
  EXPECT_EQ(console.substr(console.size() - 28), "\nOutput error! (disk full?)\n");
}

TEST_F(OutputTest, ExitStatusIsTheLowByteOfTheCode) {
  EXPECT_EQ(rastik({}), 1);
  EXPECT_EQ(rastik({"G", "/C0"}), 508 & 0xFF);
  EXPECT_EQ(rastik({"G", ",", "devfile(NOSUCH)"}), 32);
  spill(dir_ + "/BIG.DOT", "layout { scheme(1,0,0,1,2,1,8,0,0,0); length(29000,29000); }");
  EXPECT_EQ(rastik({"G", ",", "devfile(BIG)", "resize(200)"}), 255);
  // The installed default device file is found beside the program.
  EXPECT_EQ(rastik({"G", "/OOUT.SIX", ",", "nologo"}), 0) << slurp(dir_ + "/console.txt");
  EXPECT_NE(slurp(dir_ + "/console.txt").find("(Sixel graphics on the terminal)"), std::string::npos);
}

}  // namespace
