// The graph styles in process: every file they write reads back to the
// records they drew, the saving() failures leave no file behind, and no
// data or option set crashes them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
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
  // The same lines typed into this session and into `large` (in large-data mode).
  void run_in_both(korex_test::Session& large, const std::vector<const char*>& lines) {
    for (const char* line : lines) {
      ASSERT_EQ(s_.run(line), 0) << line;
      ASSERT_EQ(large.run(line), 0) << line;
    }
  }
  // The command from seed 7 in both sessions: the file each wrote and the
  // generator's state after it.
  struct BothModes {
    std::string files[2];
    uint32_t generator[2] = {};
  };
  BothModes draw_in_both(korex_test::Session& large, const std::string& command, const char* file_name) {
    BothModes r;
    int k = 0;
    for (korex_test::Session* s : {&s_, &large}) {
      EXPECT_EQ(s->run("set seed 7"), 0);
      EXPECT_EQ(s->run(command), 0) << command << "\n" << s->take_output();
      r.files[k] = file(file_name);
      r.generator[k++] = s->in.rng.state;
    }
    return r;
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

uint64_t fnv1a(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325u;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3u;
  return h;
}

// Histogram files pinned byte for byte, in the default mode and in
// large-data mode, where the values, the weights and the groups are read or
// evaluated again rather than kept: both modes must write the same file and
// leave the random-number generator where one evaluation per observation
// leaves it.
// Data made by the generator from its start-up state.
const char* const kGeneratedData[] = {
    "set obs 900",
    "generate double x = invnorm(uniform())*3+10",
    "generate double xpos = exp(invnorm(uniform()))",
    "generate double w = int(uniform()*5)",
    "replace w = . if uniform()<.05",
    "generate int g = int(uniform()*4)",
    "replace g = . if uniform()<.05",
    "generate str2 sg = \"b\"",
    "replace sg = \"a\" if uniform()<.3",
};

TEST_F(GraphSession, HistogramFilesArePinnedAndTheSameInBothModes) {
  // Plain, weights evaluated once more, weights and conditions on the
  // generator and running sums, logarithms, groups with totals and
  // accumulation, string groups.
  struct Case {
    const char* line;
    size_t size;
    uint64_t hash;
  } cases[] = {
      {"graph x, hist bin(20)", 525, 0x01f2743f1092f618u},
      {"graph x =w if g!=1, hist freq normal", 1383, 0xab7fab2803379c4du},
      {"graph xpos =uniform() if uniform()<.8, hist log normal bin(13)", 1470, 0xbbf4db1421847628u},
      {"graph x =sum(w) in 20/800, hist normal(10,3)", 1386, 0x4f780ed8c51e6087u},
      {"graph x =w*uniform(), hist by(g) total accumulate normal freq", 8432, 0xfcf567c532392f9cu},
      {"graph x if uniform()<.7, hist by(sg) total rescale", 1233, 0x89d496e2cf3cbf92u},
      {"graph x =w, hist by(g) normal", 7016, 0xb027a69b348430d6u},
  };
  korex::StartupOptions large_mode;
  large_mode.large_data = true;
  korex_test::Session large(large_mode);
  ASSERT_NO_FATAL_FAILURE(run_in_both(large, {std::begin(kGeneratedData), std::end(kGeneratedData)}));
  for (const Case& c : cases) {
    const BothModes r = draw_in_both(large, std::string(c.line) + " saving(h, replace)", "h.gph");
    EXPECT_EQ(r.files[0].size(), c.size) << c.line;
    EXPECT_EQ(fnv1a(r.files[0]), c.hash) << c.line << std::hex << " hash 0x" << fnv1a(r.files[0]);
    EXPECT_TRUE(r.files[1] == r.files[0]) << c.line;
    EXPECT_EQ(r.generator[1], r.generator[0]) << c.line;
  }
}

// Large data evaluate weights that move on no state again where they are
// drawn instead of keeping them: the same files, the generator where it was.
TEST_F(GraphSession, WeightedTwoWayFilesAreTheSameInBothModes) {
  korex::StartupOptions large_mode;
  large_mode.large_data = true;
  korex_test::Session large(large_mode);
  ASSERT_NO_FATAL_FAILURE(run_in_both(large, {std::begin(kGeneratedData), std::end(kGeneratedData)}));
  for (const char* line : {"graph x xpos =w", "graph x xpos =w*2+x, jitter(2)", "graph x xpos =uniform(), jitter(1)",
                           "graph x xpos =w[_n-1] if g!=1, by(g) total"}) {
    const std::string command = std::string(line) + (std::strchr(line, ',') ? " saving(t, replace)" : ", saving(t, replace)");
    const BothModes r = draw_in_both(large, command, "t.gph");
    EXPECT_GT(r.files[0].size(), 1000u) << line;
    EXPECT_TRUE(r.files[1] == r.files[0]) << line;
    EXPECT_EQ(r.generator[1], r.generator[0]) << line;
  }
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

// A file of megabytes leaves memory as it is drawn and still reads back to
// the records drawn; when the disk takes no more, the save fails whole.
TEST_F(GraphSession, LongGraphFilesAreWrittenAsDrawnAndAFullDiskLeavesNone) {
  std::vector<double> x, y;
  for (int i = 0; i < 30000; ++i) x.push_back(i % 997), y.push_back(i % 17);
  data(x, y);
  ASSERT_EQ(run("graph x y y2 g w, matrix saving(g)"), 0);
  ASSERT_GT(fs::file_size(root_ / "g.gph"), 2u << 20);
  const bool installed = platform::interrupt_handler_installed();
  if (!installed) {
    ASSERT_EQ(platform::install_interrupt_handler(), 0);  // a file past the limit fails its write
  }
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limit = before;
  limit.rlim_cur = 1u << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const int rc = run("graph x y y2 g w, matrix saving(full)");
  setrlimit(RLIMIT_FSIZE, &before);
  if (!installed) platform::restore_interrupt_handler();
  EXPECT_EQ(rc, 699);
  EXPECT_NE(s_.take_output().find("insufficient disk space"), std::string::npos);
  EXPECT_FALSE(fs::exists(root_ / "full.gph"));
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

// The default two-way picture worked out by hand from the band rules:
// characters 922 x 444 less a caption strip of 687 rows; tick bands 414
// deep; title bands 645 plus a 129 gap; the left label band 310 x 1.32 x 8
// wide plus 654; the plot area 640 inside what is left.
TEST_F(GraphSession, TwoWayBandsPlaceTitlesLabelsAndTicks) {
  std::vector<double> x;
  for (int i = 0; i <= 10; ++i) x.push_back(i);
  data(x, std::vector<double>(x.size(), 3.0));
  ASSERT_EQ(run("graph y x, saving(g)"), 0);
  const std::string expected =
      "frame 23063 32000\n"
      "pen 1\n"
      "size 310 645\n"
      "text 10414 507 1 0 [y]\n"
      "size 645 310\n"
      "text 22238 18350 0 0 [x]\n"
      "line 414 5115 20414 5115 2\n"
      "line 20414 5115 20414 31586 2\n"
      "text 21464 5755 0 0 [0]\n"
      "text 21464 30946 0 0 [10]\n"
      "line 20414 5755 20828 5755 2\n"
      "line 0 5755 414 5755 2\n"
      "line 20414 30946 20828 30946 2\n"
      "line 0 30946 414 30946 2\n"
      "line 20414 12052 20828 12052 2\n"
      "line 0 12052 414 12052 2\n"
      "line 20414 18350 20828 18350 2\n"
      "line 0 18350 414 18350 2\n"
      "line 20414 24648 20828 24648 2\n"
      "line 0 24648 414 24648 2\n"
      "text 20096 4047 0 1 [2]\n"
      "text 1376 4047 0 1 [4]\n"
      "line 19774 4701 19774 5115 2\n"
      "line 19774 31586 19774 32000 2\n"
      "line 1054 4701 1054 5115 2\n"
      "line 1054 31586 1054 32000 2\n"
      "line 15094 4701 15094 5115 2\n"
      "line 15094 31586 15094 32000 2\n"
      "line 10414 4701 10414 5115 2\n"
      "line 10414 31586 10414 32000 2\n"
      "line 5734 4701 5734 5115 2\n"
      "line 5734 31586 5734 32000 2\n"
      "pen 2\n"
      "symbol 10414 5755 1\n"
      "symbol 10414 8274 1\n";
  EXPECT_EQ(recorded_.log.substr(0, expected.size()), expected);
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

// --- the box, bar, one-way, pie, matrix and star styles and graph using ---------

// The records of one kind in a log, each as its numbers.
std::vector<std::vector<int>> records(const std::string& log, const std::string& kind) {
  std::vector<std::vector<int>> out;
  size_t at = 0;
  while ((at = log.find(kind + " ", at)) != std::string::npos) {
    if (at == 0 || log[at - 1] == '\n') {
      std::vector<int> v;
      const char* p = log.c_str() + at + kind.size();
      char* end;
      for (long x = std::strtol(p, &end, 10); end != p; x = std::strtol(p, &end, 10)) v.push_back(int(x)), p = end;
      out.push_back(v);
    }
    at += kind.size();
  }
  return out;
}

TEST_F(GraphSession, NewStylesReadBackToTheirRecords) {
  std::mt19937 rng(1225);
  const char* styles[] = {"box", "bar", "bar means", "oneway", "pie", "matrix", "matrix half", "star", "star label(g)"};
  const char* options[] = {"by(g)", "by(g) totals", "ylabel", "ylabel(0,10)", "xlabel", "ylog", "xlog", "shading(4321)",
                           "pen(0)", "pen(35)", "t1title(top)", "l2title(left)", "b2title(below)", "r1title(right)",
                           "border", "noaxis", "nojunk", "gap(2)", "symbol(p)", "symbol(i)", "yreverse", "psize(300)"};
  std::uniform_real_distribution<double> value(-50, 50);
  int drawn = 0;
  for (int round = 0; round < 150; ++round) {
    s_.run("drop _all");
    s_.in.data.clear();
    int n = 1 + int(rng() % 40);
    std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      x[size_t(i)] = rng() % 7 == 0 ? korex::kMissing : std::round(value(rng)) + 51;
      y[size_t(i)] = rng() % 9 == 0 ? korex::kMissing : value(rng);
    }
    data(x, y);
    std::string line = rng() % 2 ? "graph y x w" : "graph x y y2 g w";
    if (rng() % 4 == 0) line += " if x>20";
    line += std::string(", ") + styles[rng() % std::size(styles)] + " saving(g, replace)";
    for (int k = int(rng() % 3); k > 0; --k) line += std::string(" ") + options[rng() % std::size(options)];
    fs::remove(root_ / "g.gph");
    int rc = run(line);
    EXPECT_TRUE(rc == 0 || rc == 198 || rc == 411) << line << " rc " << rc << "\n" << s_.take_output();
    EXPECT_FALSE(leftovers()) << line;
    if (rc == 0) ++drawn;
    else EXPECT_FALSE(fs::exists(root_ / "g.gph")) << line;
  }
  EXPECT_GT(drawn, 75);
}

TEST_F(GraphSession, NewStylesSurviveExtremeData) {
  const double m = korex::kMissing;
  struct Case {
    std::vector<double> x, y;
  } cases[] = {
      {{3, 3, 3}, {3, 3, 3}}, {{m, m}, {m, m}}, {{1}, {2}}, {{-1e300, 1e300}, {1e300, -1e300}},
      {{-1e300, -1e300, 5}, {1e300, 1e300, 5}}, {{1, 2}, {m, 1e-300}},
  };
  for (const Case& c : cases) {
    s_.run("drop _all");
    s_.in.data.clear();
    data(c.x, c.y);
    for (const char* style : {"box", "box by(g)", "bar", "bar means by(g) totals", "oneway", "pie", "matrix", "star"}) {
      std::string line = std::string("graph x y y2, saving(g, replace) ylabel xlabel ") + style;
      int rc = run(line);
      EXPECT_TRUE(rc == 0 || rc == 1000) << line << " rc " << rc << "\n" << s_.take_output();
      EXPECT_FALSE(leftovers()) << line;
    }
  }
}

// Quartiles by the inverse of the empirical distribution, averaged where it
// is flat (R's quantile type 2); adjacent values within 1.5 interquartile
// ranges of the box.
TEST(BoxSummary, QuartilesAdjacentAndOutsideValues) {
  struct Case {
    std::vector<double> values;
    double lo, q1, median, q3, hi;
    std::vector<double> outside;
  } cases[] = {
      {{7}, 7, 7, 7, 7, 7, {}},
      {{2, 1}, 1, 1, 1.5, 2, 2, {}},
      {{1, 2, 3, 4}, 1, 1.5, 2.5, 3.5, 4, {}},
      {{1, 2, 3, 4, 5}, 1, 2, 3, 4, 5, {}},
      {{5, 5, 5, 5, 5, 5}, 5, 5, 5, 5, 5, {}},
      {{1, 2, 3, 4, 5, 6, 7, 30, -20}, 1, 2, 4, 6, 7, {-20, 30}},
      {{1, 1, 2, 2, 2, 3, 9}, 1, 1, 2, 3, 3, {9}},
  };
  for (const Case& c : cases) {
    std::vector<double> v = c.values;
    korex::BoxSummary s = korex::box_summary(v);
    EXPECT_EQ(s.n, int(c.values.size()));
    EXPECT_DOUBLE_EQ(s.low_adjacent, c.lo);
    EXPECT_DOUBLE_EQ(s.q1, c.q1);
    EXPECT_DOUBLE_EQ(s.median, c.median);
    EXPECT_DOUBLE_EQ(s.q3, c.q3);
    EXPECT_DOUBLE_EQ(s.high_adjacent, c.hi);
    EXPECT_EQ(s.outside, c.outside);
  }
  std::vector<double> huge = {-1e300, 1e300, -1e300, 1e300};
  korex::BoxSummary s = korex::box_summary(huge);
  EXPECT_DOUBLE_EQ(s.median, 0);
  EXPECT_TRUE(s.outside.empty());
}

TEST_F(GraphSession, BarsReachTheirSumsAndMeans) {
  data({1, 2, 3, 4}, {10, 20, -30, 40});  // g is 0, 1, 2, 0
  ASSERT_EQ(run("graph x y, bar saving(g) ylabel(-100,100) nojunk"), 0);
  // The value axis from its two tick marks: -100 and 100.
  auto value_at = [&]() {
    std::vector<int> rows;
    for (auto& t : records(recorded_.log, "line"))
      if (t[0] == t[2] && std::abs(t[3] - t[1]) < 1000) rows.push_back(t[0]);
    int low = rows.empty() ? 0 : *std::max_element(rows.begin(), rows.end());
    int high = rows.empty() ? 0 : *std::min_element(rows.begin(), rows.end());
    return std::function<double(double)>([=](double v) { return low + (v + 100) / 200 * (high - low); });
  };
  auto pos = value_at();
  auto boxes = records(recorded_.log, "box");
  ASSERT_EQ(boxes.size(), 2u);
  // Corners ordered: the top row first.
  EXPECT_NEAR(boxes[0][2], pos(0), 1);
  EXPECT_NEAR(boxes[0][0], pos(10), 1);   // sum of x
  EXPECT_NEAR(boxes[1][0], pos(40), 1);   // sum of y
  ASSERT_EQ(run("graph y, bar means by(g) saving(g, replace) ylabel(-100,100) nojunk"), 0);
  boxes = records(recorded_.log, "box");
  pos = value_at();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NEAR(boxes[0][0], pos(25), 1);   // group 0: 10 and 40
  EXPECT_NEAR(boxes[1][0], pos(20), 1);
  EXPECT_NEAR(boxes[2][0], pos(0), 1);    // below the zero line
  EXPECT_NEAR(boxes[2][2], pos(-30), 1);
}

TEST_F(GraphSession, PieSlicesFollowTheShares) {
  data({1, 1}, {2, 2});  // sums: x 2, y 4, y2 -4 (no slice)
  ASSERT_EQ(run("graph x y y2, pie saving(g) shading(314)"), 0);
  auto pies = records(recorded_.log, "pie");
  ASSERT_EQ(pies.size(), 2u);
  EXPECT_EQ(pies[0][3], 0);
  EXPECT_EQ(pies[0][4], 10922);  // a third of 32767
  EXPECT_EQ(pies[1][3], 10922);
  EXPECT_EQ(pies[1][4], 32767);
  EXPECT_EQ(pies[0][5], 2);      // shading digits 3 and 1 are levels 2 and 0
  EXPECT_EQ(pies[1][5], 0);
  EXPECT_NE(recorded_.log.find("[33%]"), std::string::npos);
  EXPECT_NE(recorded_.log.find("[67%]"), std::string::npos);
}

TEST_F(GraphSession, GraphUsingPlacesEachFileInItsCell) {
  data({1, 2, 3, 4}, {4, 3, 2, 1});
  ASSERT_EQ(run("graph y x, by(g) saving(a)", "a.gph"), 0);
  size_t windows_in_a = records(recorded_.log, "window").size();
  ASSERT_EQ(run("graph x y, box saving(b)", "b.gph"), 0);
  std::string b_log = recorded_.log;
  ASSERT_EQ(run("graph using a b b, saving(g) margin(10)"), 0);
  auto windows = records(recorded_.log, "window");
  // One window per cell and a's own windows inside its cell: a 2 by 2 grid.
  ASSERT_EQ(windows.size(), 3 + windows_in_a);
  const int half_r = korex::kGraphRows / 2, half_c = korex::kGraphColumns / 2;
  for (size_t k = 0; k < windows.size(); ++k) {
    const std::vector<int>& w = windows[k];
    bool first_cell = k <= windows_in_a;
    int cell = first_cell ? 0 : int(k - windows_in_a);
    int top = cell / 2 * half_r, left = cell % 2 * half_c;
    EXPECT_GE(w[0], top) << k;
    EXPECT_LE(w[2], top + half_r) << k;
    EXPECT_GE(w[1], left) << k;
    EXPECT_LE(w[3], left + half_c) << k;
  }
  // b's records follow their cell's window unchanged (same frame), after
  // its frame and first pen (pen 1 is current after a window).
  std::string b_body = b_log.substr(b_log.find("pen 1\n") + 6);
  EXPECT_NE(recorded_.log.find(b_body.substr(0, 200)), std::string::npos);

  // Missing and damaged files: the message, no picture, no file.
  std::ofstream(root_ / "bad.gph") << "not a graph";
  std::string cut = file("b.gph").substr(0, 60);
  std::ofstream(root_ / "cut.gph", std::ios::binary) << cut;
  struct Case {
    const char* line;
    int rc;
    const char* message;
  } cases[] = {
      {"graph using a nosuch, saving(u)", 601, "file nosuch.gph not found"},
      {"graph using a bad, saving(u)", 610, "file bad.gph not Korex format"},
      {"graph using cut a, saving(u)", 610, "file cut.gph not Korex format"},
      {"graph using ., saving(u)", 601, "not found"},
  };
  for (const Case& c : cases) {
    s_.take_output();
    EXPECT_EQ(run(c.line, "u.gph"), c.rc) << c.line;
    EXPECT_NE(s_.take_output().find(c.message), std::string::npos) << c.line;
    EXPECT_TRUE(records(recorded_.log, "frame").empty()) << c.line;  // nothing drawn
    EXPECT_FALSE(fs::exists(root_ / "u.gph")) << c.line;
    EXPECT_FALSE(leftovers()) << c.line;
  }
}

}  // namespace
