// The graph styles in process: every file they write reads back to the
// records they drew, the saving() failures leave no file behind, and no
// data or option set crashes them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "korex/data/storage_type.h"
#include "korex/graph/graph.h"
#include "platform/interrupt.h"
#include "tests/korex-graph/graph_roundtrip.h"
#include "tests/support/korex_session.h"

namespace {

namespace fs = std::filesystem;

class GraphSession : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "korex-graph-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::current_path(root_);
    korex::drawing_observer() = &recorded_;
  }
  void TearDown() override {
    korex::drawing_observer() = nullptr;
    platform::clear_interrupt();
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  // Observations 1..n of x, y, y2 (float), g (a group) and w (a weight).
  void data(const std::vector<double>& x, const std::vector<double>& y) {
    korex::DataSet& d = s_.in.data;
    for (const char* name : {"x", "y", "y2", "g", "w"}) s_.add(name, korex::kTypeDouble);
    ASSERT_EQ(d.set_observations(int(x.size())), 0);
    for (size_t i = 0; i < x.size(); ++i) {
      int obs = int(i) + 1;
      d.put_number(1, obs, x[i]);
      d.put_number(2, obs, y[i]);
      d.put_number(3, obs, korex::is_missing(y[i]) ? y[i] : -y[i]);
      d.put_number(4, obs, double(i % 3));
      d.put_number(5, obs, double(i % 5) + 0.5);
    }
  }
  std::string file(const std::string& name) {
    std::ifstream in(root_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs the command; with a file written, checks it against the records drawn.
  int run(const std::string& line, const char* file_name = "g.gph") {
    recorded_.log.clear();
    int rc = s_.run(line);
    if (rc == 0 && line.find("saving") != std::string::npos && fs::exists(root_ / file_name)) {
      korex_test::ReadBack back = korex_test::read_back(file(file_name));
      EXPECT_EQ(back.result, graphcore::kGraphOk) << line;
      EXPECT_TRUE(back.ended_at_last_byte) << line;
      EXPECT_EQ(back.log, recorded_.log) << line;
    }
    return rc;
  }
  bool leftovers() const {
    for (const auto& e : fs::directory_iterator(root_))
      if (e.path().filename().string().find(".tmp") != std::string::npos) return true;
    return false;
  }
  korex_test::Session s_;
  korex_test::RecordingSink recorded_;
  fs::path root_, previous_;
};

TEST_F(GraphSession, RandomGraphsReadBackToTheirRecords) {
  std::mt19937 rng(20261225);
  const char* options[] = {
      "xlabel",       "ylabel",        "xtick(1,2,3)", "yline",        "connect(l)",  "connect(J)",   "connect(L)",
      "connect(m)",   "connect(s)",    "connect(II)",  "connect(||)",  "symbol(o)",   "symbol(i)",    "symbol([g])",
      "symbol(dp)",   "jitter(5)",     "by(g)",        "by(g) totals", "rescale",     "xlog",         "psize(300)",
      "pen(3456)",    "pen(0)",        "t1title(A)",   "l1title(left side title)",    "b1title(B)",  "r1title(R)",
      "histogram",    "bin(7)",        "normal",       "freq",         "twoway box",  "twoway oneway", "border",
      "noaxis",       "axis",          "xreverse",     "rscale(0,10)", "rlabel",      "tlabel(0,5)",  "sort",
      "nojunk",       "gap(3)",        "normal(1,2)",  "shading(3)",   "bsize(50)",   "by(g) accumulate",
      "xscale(0,1000)", "rbox",        "twoway rbox",  "density(40)",  "bands(10)",
  };
  std::uniform_int_distribution<int> pick(0, int(std::size(options)) - 1);
  std::uniform_real_distribution<double> value(-50, 50);
  int drawn = 0;
  for (int round = 0; round < 120; ++round) {
    s_.run("drop _all");
    s_.in.data.clear();
    int n = 1 + int(rng() % 60);
    std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      x[size_t(i)] = rng() % 7 == 0 ? korex::kMissing : std::round(value(rng)) + 51;
      y[size_t(i)] = rng() % 9 == 0 ? korex::kMissing : value(rng);
    }
    data(x, y);
    std::string line = rng() % 2 ? "graph y x" : rng() % 2 ? "graph y y2 x" : "graph y";
    if (rng() % 5 == 0) line += " =w";
    line += ", saving(g, replace)";
    for (int k = int(rng() % 4); k > 0; --k) line += std::string(" ") + options[pick(rng)];
    fs::remove(root_ / "g.gph");
    s_.take_output();
    int rc = run(line);
    if (rc == 0) ++drawn;
    EXPECT_FALSE(leftovers()) << line;
    if (rc != 0) {
      EXPECT_FALSE(fs::exists(root_ / "g.gph")) << line << "\n" << s_.take_output();
    }
  }
  EXPECT_GT(drawn, 60);
}

TEST_F(GraphSession, SavingFailuresLeaveFilesAlone) {
  data({1, 2, 3}, {4, 5, 6});
  // Into a folder that does not exist.
  EXPECT_EQ(run("graph y x, saving(nofolder/g)"), 603);
  EXPECT_NE(s_.take_output().find("file nofolder/g.gph could not be opened"), std::string::npos);
  // Onto an existing file without replace; onto a read-only one with it.
  std::ofstream(root_ / "old.gph") << "keep";
  EXPECT_EQ(run("graph y x, saving(old)"), 602);
  EXPECT_NE(s_.take_output().find("file old.gph already exists"), std::string::npos);
  chmod((root_ / "old.gph").c_str(), 0444);
  if (access((root_ / "old.gph").c_str(), W_OK) != 0) {  // (root may write anything)
    EXPECT_EQ(run("graph y x, saving(old, replace)"), 603);
  }
  EXPECT_EQ(file("old.gph"), "keep");
  // A style that fails after saving was asked for: no file at all.
  s_.in.data.put_number(1, 1, 0);
  EXPECT_EQ(run("graph y x, xlog saving(g)"), 411);
  EXPECT_NE(s_.take_output().find("nonpositive values encountered"), std::string::npos);
  EXPECT_FALSE(fs::exists(root_ / "g.gph"));
  EXPECT_FALSE(leftovers());
}

// Raises the interrupt after some records, as Ctrl-C in the middle of a picture.
class BreakingSink : public korex_test::RecordingSink {
 public:
  int left = 40;
  void line(int r1, int c1, int r2, int c2, int step) override {
    if (--left == 0) platform::raise_interrupt();
    RecordingSink::line(r1, c1, r2, c2, step);
  }
};

TEST_F(GraphSession, BreakStopsTheGraphAndRemovesItsFile) {
  std::vector<double> x, y;
  for (int i = 0; i < 3000; ++i) x.push_back(i), y.push_back(i % 17);
  data(x, y);
  BreakingSink breaking;
  korex::drawing_observer() = &breaking;
  EXPECT_EQ(s_.run("graph y x, saving(g) connect(l)"), 1);
  korex::drawing_observer() = &recorded_;
  platform::clear_interrupt();
  EXPECT_FALSE(fs::exists(root_ / "g.gph"));
  EXPECT_FALSE(leftovers());
  EXPECT_LT(breaking.log.size(), 20000u);  // drawing stopped early
}

TEST_F(GraphSession, ExtremeDataDrawsOrFailsCleanly) {
  const double m = korex::kMissing;
  struct Case {
    std::vector<double> x, y;
  } cases[] = {
      {{3, 3, 3}, {3, 3, 3}}, {{m, m}, {m, m}}, {{1}, {2}}, {{-1e300, 1e300}, {1e300, -1e300}}, {{1, 2}, {m, 1e300}},
  };
  for (const Case& c : cases) {
    s_.run("drop _all");
    s_.in.data.clear();
    data(c.x, c.y);
    for (const char* line : {"graph y x, saving(g, replace) xlabel ylabel", "graph y, saving(g, replace) normal",
                             "graph y x, saving(g, replace) by(g) rescale", "plot y x", "plot y y2 x, rescale encode"}) {
      int rc = run(line);
      EXPECT_TRUE(rc == 0 || rc == 198 || rc == 1000) << line << " rc " << rc;
    }
  }
}

TEST_F(GraphSession, ConstantDataGetsTheWidenedRange) {
  data({1, 2, 3}, {3, 3, 3});
  ASSERT_EQ(run("graph y x, saving(g)"), 0);
  // Labels 2 and 4 at the ends of the left axis, right-aligned.
  EXPECT_NE(recorded_.log.find(" 0 1 [2]"), std::string::npos) << recorded_.log;
  EXPECT_NE(recorded_.log.find(" 0 1 [4]"), std::string::npos);
}

TEST_F(GraphSession, HistogramCountsTheMaximumInTheLastBin) {
  std::vector<double> x;
  for (int i = 0; i <= 10; ++i) x.push_back(i);
  data(x, x);
  ASSERT_EQ(run("graph x, saving(g) bin(5) freq ylabel(0,1,2,3)"), 0);
  std::vector<int> tops;
  size_t at = 0;
  while ((at = recorded_.log.find("box ", at)) != std::string::npos) {
    int r1, c1, r2, c2, shade;
    ASSERT_EQ(std::sscanf(recorded_.log.c_str() + at, "box %d %d %d %d %d", &r1, &c1, &r2, &c2, &shade), 5);
    tops.push_back(r1);
    EXPECT_EQ(shade, 1);
    ++at;
  }
  ASSERT_EQ(tops.size(), 5u);
  for (int k = 0; k < 4; ++k) EXPECT_GT(tops[size_t(k)], tops[4]);  // 2, 2, 2, 2 and 3 observations
}

TEST_F(GraphSession, TooManyGroups) {
  std::vector<double> x;
  for (int i = 0; i < 401; ++i) x.push_back(i);
  data(x, x);
  EXPECT_EQ(run("graph y x, by(x)"), 134);
  EXPECT_NE(s_.take_output().find("too many values"), std::string::npos);
}

}  // namespace
