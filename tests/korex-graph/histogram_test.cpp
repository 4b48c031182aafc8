// Histogram files pinned byte for byte, in the default mode and in
// large-data mode, where the values, the weights and the groups are read or
// evaluated again rather than kept: both modes must write the same file and
// leave the random-number generator where one evaluation per observation
// leaves it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/korex_session.h"

namespace {

namespace fs = std::filesystem;

uint64_t fnv1a(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325u;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3u;
  return h;
}

korex::StartupOptions mode(bool large) {
  korex::StartupOptions o;
  o.large_data = large;
  return o;
}

class Histograms : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "korex-hist-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  std::string file(const std::string& name) {
    std::ifstream in(root_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root_, previous_;
};

TEST_F(Histograms, FilesArePinnedAndTheSameInBothModes) {
  // The data: made by the generator from its start-up state.
  const char* data[] = {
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
  korex_test::Session normal(mode(false)), large(mode(true));
  for (const char* line : data) {
    ASSERT_EQ(normal.run(line), 0) << line;
    ASSERT_EQ(large.run(line), 0) << line;
  }
  for (const Case& c : cases) {
    std::string command = std::string(c.line) + " saving(h, replace)";
    std::string files[2];
    uint32_t generator[2] = {};
    int k = 0;
    for (korex_test::Session* s : {&normal, &large}) {
      ASSERT_EQ(s->run("set seed 7"), 0);
      ASSERT_EQ(s->run(command), 0) << command << "\n" << s->take_output();
      files[k] = file("h.gph");
      generator[k++] = s->in.rng.state;
    }
    EXPECT_EQ(files[0].size(), c.size) << c.line;
    EXPECT_EQ(fnv1a(files[0]), c.hash) << c.line << std::hex << " hash 0x" << fnv1a(files[0]);
    EXPECT_TRUE(files[1] == files[0]) << c.line;
    EXPECT_EQ(generator[1], generator[0]) << c.line;
  }
}

}  // namespace
