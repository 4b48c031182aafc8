// Large-data mode and data files: small data sets keep today's bytes, large
// ones round-trip with their full count, the default mode refuses them, and
// a damaged large file leaves the data in memory as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "korex/data/datafile.h"
#include "platform/interrupt.h"
#include "tests/support/korex_session.h"

namespace korex_test {
namespace {

constexpr int kLargeN = 40000;

korex::StartupOptions large_mode() {
  korex::StartupOptions o;
  o.large_data = true;
  return o;
}

// Two variables (a long counter and a double) over n observations.
void fill(Session& s, int n) {
  korex::DataSet& d = s.in.data;
  int id = s.add("id", korex::kTypeLong);
  int x = s.add("x", korex::kTypeDouble);
  ASSERT_EQ(d.set_observations(n), 0);
  for (int i = 1; i <= n; ++i) {
    d.put_number(id, i, i);
    d.put_number(x, i, i % 3 == 0 ? korex::kMissing : 0.5 * i);
  }
  std::strcpy(d.label, "large");
}

std::vector<uint8_t> image_of(const Session& s) {
  korex::MemorySink sink;
  EXPECT_EQ(korex::store_data_file(s.in, sink, true), 0);
  return sink.bytes;
}

int load(Session& s, const std::vector<uint8_t>& bytes, size_t size) {
  korex::MemorySource src(bytes.data(), size);
  return korex::load_data_file(s.in, src, "t.dta", true);
}

std::string shape(const Session& s) {
  const korex::DataSet& d = s.in.data;
  std::string r = std::to_string(d.K) + "x" + std::to_string(d.N) + " " + d.label;
  for (int i = 1; i <= d.N; i += 997) r += " " + std::to_string(d.get_number(d.K, i));
  return r;
}

TEST(LargeDataFile, SmallDataSetsKeepTodaysBytes) {
  Session plain, large(large_mode());
  fill(plain, 200);
  fill(large, 200);
  EXPECT_EQ(image_of(plain), image_of(large));
}

TEST(LargeDataFile, LargeCountsRoundTripAndTheDefaultModeRefusesThem) {
  Session a(large_mode());
  fill(a, kLargeN);
  const std::vector<uint8_t> image = image_of(a);
  ASSERT_EQ(image.size(), 44 + 60 * 2 + size_t(kLargeN) * 12);
  EXPECT_EQ(image[6] | image[7] << 8 | image[8] << 16 | image[9] << 24, kLargeN);

  Session b(large_mode());
  ASSERT_EQ(load(b, image, image.size()), 0);
  EXPECT_EQ(shape(b), shape(a));

  Session plain;
  fill(plain, 10);
  EXPECT_EQ(load(plain, image, image.size()), 901);
  EXPECT_EQ(plain.in.data.N, 0);
}

TEST(LargeDataFile, DamagedLargeFilesLeaveMemoryAsItWas) {
  Session a(large_mode());
  fill(a, kLargeN);
  const std::vector<uint8_t> image = image_of(a);
  Session s(large_mode());
  fill(s, 50);
  const std::string before = shape(s);
  // Every cut in the header, tables and first records, then a sample of the rest.
  std::vector<size_t> cuts;
  for (size_t n = 0; n < 400; ++n) cuts.push_back(n);
  for (size_t n = 400; n < image.size(); n += 4099) cuts.push_back(n);
  cuts.push_back(image.size() - 1);
  for (size_t n : cuts) {
    SCOPED_TRACE(n);
    int rc = load(s, image, n);
    ASSERT_EQ(rc, n < 42 ? 610 : 612);
    ASSERT_EQ(shape(s), before);
  }
  // Counts that the length, 32 bits or the memory cannot hold.
  for (uint32_t count : {uint32_t(kLargeN + 1), uint32_t(0x7ffffffe), uint32_t(0xffffffff)}) {
    SCOPED_TRACE(count);
    std::vector<uint8_t> bad = image;
    for (int k = 0; k < 4; ++k) bad[size_t(6 + k)] = uint8_t(count >> (8 * k));
    int rc = load(s, bad, bad.size());
    EXPECT_TRUE(rc == 612 || rc == 901) << rc;
    ASSERT_EQ(shape(s), before);
  }
}

TEST(LargeData, CommandsPassTheOldLimit) {
  Session s(large_mode());
  ASSERT_EQ(s.run("set obs 100000"), 0);
  ASSERT_EQ(s.run("generate x = mod(_n * 7919, 100003)"), 0);
  ASSERT_EQ(s.run("generate g = mod(_n, 20)"), 0);
  ASSERT_EQ(s.run("sort x"), 0);
  const korex::DataSet& d = s.in.data;
  for (int i = 2; i <= d.N; ++i) ASSERT_LE(d.get_number(1, i - 1), d.get_number(1, i)) << i;
  ASSERT_EQ(s.run("expand 2, clear"), 0);
  EXPECT_EQ(d.N, 200000);
  ASSERT_EQ(s.run("keep in 1/150000"), 0);
  EXPECT_EQ(d.N, 150000);
  s.take_output();
  ASSERT_EQ(s.run("summarize g"), 0);
  EXPECT_NE(s.take_output().find("150000"), std::string::npos);
  // The capacity is the machine's, and still refused past it.
  EXPECT_GT(d.max_observations(), 150000);
  EXPECT_EQ(s.in.data.make_room(d.max_observations()), 901);
}

TEST(LargeData, SummarizeOverSegmentsAgreesWithOnePass) {
  Session s(large_mode());
  ASSERT_EQ(s.run("set obs 600001"), 0);  // two whole segments and a part
  ASSERT_EQ(s.run("generate double x = 1e6 + mod(_n * 7919, 1009) / 7"), 0);
  ASSERT_EQ(s.run("replace x = . if mod(_n, 11) == 0"), 0);
  ASSERT_EQ(s.run("replace x = -5 in 599000"), 0);
  const korex::DataSet& d = s.in.data;
  long double n = 0, sum = 0, lo = 1e300, hi = -1e300;
  for (int i = 1; i <= d.N; ++i) {
    double x = d.get_number(1, i);
    if (korex::is_missing(x)) continue;
    ++n;
    sum += x;
    lo = std::min<long double>(lo, x);
    hi = std::max<long double>(hi, x);
  }
  const long double mean = sum / n;
  long double m2 = 0;
  for (int i = 1; i <= d.N; ++i) {
    double x = d.get_number(1, i);
    if (!korex::is_missing(x)) m2 += (x - mean) * (x - mean);
  }
  ASSERT_EQ(s.run("summarize x"), 0);
  const double* r = s.in.result_table;
  EXPECT_EQ(r[1], double(n));
  EXPECT_NEAR(r[3], double(mean), 1e-9);
  EXPECT_NEAR(r[4], double(m2 / (n - 1)), 1e-9 * double(m2 / (n - 1)));
  EXPECT_EQ(r[5], -5);
  EXPECT_EQ(r[6], double(hi));
}

// The counts over segments on all cores against the one-pass loop that a
// condition takes.
TEST(LargeData, TabulateOverSegmentsAgreesWithOnePass) {
  Session s(large_mode());
  ASSERT_EQ(s.run("set obs 600001"), 0);
  ASSERT_EQ(s.run("generate g = mod(_n * 7919, 23)"), 0);
  ASSERT_EQ(s.run("replace g = . in 5/900"), 0);
  ASSERT_EQ(s.run("replace g = 99 in 599000"), 0);
  for (std::string options : {"", ", missing"}) {
    SCOPED_TRACE(options);
    s.take_output();
    ASSERT_EQ(s.run("tabulate g" + options), 0);
    const std::string segmented = s.take_output();
    ASSERT_EQ(s.run("tabulate g if 1" + options), 0);
    EXPECT_EQ(segmented, s.take_output());
    EXPECT_NE(segmented.find("99 |"), std::string::npos);
  }
}

// The moments over segments on all cores against the one-pass loop that a
// condition takes: the same tables (the sums differ only in their last bits).
TEST(LargeData, RegressOverSegmentsAgreesWithOnePass) {
  Session s(large_mode());
  ASSERT_EQ(s.run("set obs 600001"), 0);
  ASSERT_EQ(s.run("generate double x = 1000 + mod(_n * 7919, 1009) / 7"), 0);
  ASSERT_EQ(s.run("generate double z = mod(_n * 31, 101)"), 0);
  ASSERT_EQ(s.run("generate double y = 3 + 2 * x - z / 5 + mod(_n * 17, 13) * 40"), 0);
  ASSERT_EQ(s.run("replace z = . if mod(_n, 97) == 0"), 0);
  for (std::string command : {"regress y x z", "correlate x y z"}) {
    SCOPED_TRACE(command);
    s.take_output();
    ASSERT_EQ(s.run(command), 0);
    const std::string segmented = s.take_output();
    ASSERT_EQ(s.run(command + " if 1"), 0);
    EXPECT_EQ(segmented, s.take_output());
  }
}

// The progress note goes to a terminal's screen only, and is erased before
// the next output.
TEST(LargeData, TheProgressNoteIsErasedAndOnlyOnATerminal) {
  Session s(large_mode());
  const std::string note = "\r(running 1 s)";
  s.in.console.show_progress(note);
  s.in.console.print("x\n");
  EXPECT_EQ(s.take_output(), "x\n");
  s.in.console.screen_is_terminal = true;
  s.in.console.show_progress(note);
  s.in.console.print("y\n");
  EXPECT_EQ(s.take_output(), note + "\r" + std::string(note.size(), ' ') + "\r" + "y\n");
  s.in.console.print("z");
  s.in.console.show_progress(note);  // not in the middle of a line
  s.in.end_progress();
  EXPECT_EQ(s.take_output(), "z");
}

// A break stops the long commands with nothing lost: generate drops its new
// variable, and the writer of save stops (its caller abandons the new file).
TEST(LargeData, ABreakStopsGenerateAndSave) {
  Session s(large_mode());
  fill(s, 1000);
  const std::string before = shape(s);
  platform::raise_interrupt();
  EXPECT_EQ(s.run("generate y = 2 * x"), 1);
  EXPECT_EQ(shape(s), before);
  platform::raise_interrupt();
  korex::MemorySink sink;
  EXPECT_EQ(korex::store_data_file(s.in, sink, true), 1);
  platform::clear_interrupt();
  EXPECT_EQ(s.run("generate y = 2 * x"), 0);
  EXPECT_EQ(s.in.data.K, 3);
}

// A break at any moment of a long replace or generate, alone or under by,
// or of a detailed summary, either comes too late (the command done) or
// leaves the data as they were: the old cells kept in the records' room,
// and in a table when the records have no room for them; a new variable
// dropped again.
TEST(LargeData, ABreakDuringALongCommandLeavesEveryCellAsItWas) {
  constexpr int n = 3000000;
  struct Case {
    const char* command;
    bool room;
  } cases[] = {{"replace x = x * 2 + 1", true},        {"replace x = x * 2 + 1", false},
               {"by g: replace x = x * 2 + 1", true},  {"by g: replace x = x * 2 + 1", false},
               {"by g: generate y = x * 2 + 1", true}, {"generate y = x * 2 + 1", false},
               {"summarize x, detail", true}};
  for (const Case& c : cases) {
    for (int delay_us : {300, 3000, 12000, 300000}) {
      Session s(large_mode());
      s.add("x", korex::kTypeDouble);
      const int g = s.add("g", korex::kTypeByte);
      if (c.room) {
        s.add("wider", korex::kTypeDouble);  // spreads the records: room is left once it goes
        s.in.data.drop_variables({false, false, false, true});
      } else {
        s.add("filler", korex::string_type(7));  // the records' last bytes
      }
      ASSERT_EQ(s.in.data.record_room() >= 8, c.room);
      ASSERT_EQ(s.in.data.set_observations(n), 0);
      for (int i = 1; i <= n; ++i) {
        s.in.data.put_number(1, i, i % 1000);
        s.in.data.put_number(g, i, (long(i) - 1) * 3 / n);  // three groups, in order
      }
      ASSERT_EQ(s.run("sort g"), 0);
      const int K = s.in.data.K;
      std::thread breaker([delay_us] {
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
        platform::raise_interrupt();
      });
      const int rc = s.run(c.command);
      breaker.join();
      platform::clear_interrupt();
      SCOPED_TRACE(std::string(c.command) + (c.room ? ", room" : ", no room") + ", break after " +
                   std::to_string(delay_us) + " us");
      ASSERT_TRUE(rc == 0 || rc == 1) << rc;
      const bool replacing = std::strstr(c.command, "replace") != nullptr;
      const bool creating = std::strstr(c.command, "generate") != nullptr;
      ASSERT_EQ(s.in.data.K, creating && rc == 0 ? K + 1 : K);
      for (int i = 1; i <= n; ++i) {
        const double old = i % 1000;
        ASSERT_EQ(s.in.data.get_number(1, i), replacing && rc == 0 ? old * 2 + 1 : old) << i;
        if (creating && rc == 0) {
          ASSERT_EQ(s.in.data.get_number(K + 1, i), old * 2 + 1) << i;
        }
      }
    }
  }
}

// The observations where the last two variables differ to the bit.
int cells_differing(const Session& s) {
  const korex::DataSet& d = s.in.data;
  int differ = 0;
  for (int i = 1; i <= d.N; ++i) {
    const double u = d.get_number(d.K - 1, i), w = d.get_number(d.K, i);
    differ += std::memcmp(&u, &w, sizeof u) != 0;
  }
  return differ;
}

// generate over segments on all cores against the one-observation loop that
// a subscripted condition takes: the same cells to the bit and the same
// note. Code whose value follows the order of evaluation (uniform(), sum(),
// _n) stays serial.
TEST(LargeData, GenerateOverSegmentsAgreesWithOnePass) {
  Session s(large_mode());
  ASSERT_EQ(s.run("set obs 600001"), 0);
  ASSERT_EQ(s.run("generate double x = mod(_n * 7919, 1009) / 7 - 60"), 0);
  ASSERT_EQ(s.run("replace x = . if mod(_n, 11) == 0"), 0);
  ASSERT_EQ(s.run("generate double y = mod(_n * 31, 101) - 50"), 0);
  const struct {
    const char* type;
    const char* exp;
    const char* cond;
  } cases[] = {
      {"double", "x * y + x - y", "1"},
      {"double", "exp(x * 12) / y", "1"},  // overflow and division by 0 give missing
      {"float", "sqrt(x) + log(y) * _N", "1"},
      {"double", "cond(x > y, x, y) ^ 2", "1"},
      {"double", "uniform() + x", "1"},
      {"double", "sum(y) / _n", "1"},
      {"float", "x * y", "y > 0"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exp);
    const std::string a = "a" + std::to_string(k), b = "b" + std::to_string(k++);
    s.take_output();
    ASSERT_EQ(s.run("set seed 12345"), 0);
    ASSERT_EQ(s.run(std::string("generate ") + c.type + " " + a + " = " + c.exp + " if " + c.cond), 0);
    const std::string segmented = s.take_output();
    ASSERT_EQ(s.run("set seed 12345"), 0);
    ASSERT_EQ(s.run(std::string("generate ") + c.type + " " + b + " = " + c.exp + " if (" + c.cond + ") & x[_n] == x"),
              0);
    EXPECT_EQ(segmented, s.take_output());
    EXPECT_EQ(cells_differing(s), 0);
  }
  // replace the same way, the code reading the variable it writes, with and
  // without a condition.
  const struct {
    const char* type;
    const char* exp;
    const char* cond;
  } replaces[] = {
      {"double", "r * y - x", "1"},
      {"float", "r / 3 + exp(y / 20)", "y > 0"},
      {"double", "sqrt(r) + _N", "r > 2 | r == ."},
      {"double", "uniform() * r", "r > 1"},
      {"double", "sum(r) + _n", "1"},
  };
  for (const auto& c : replaces) {
    SCOPED_TRACE(c.exp);
    const std::string a = "a" + std::to_string(k), b = "b" + std::to_string(k++);
    for (const std::string& v : {a, b}) ASSERT_EQ(s.run(std::string("generate ") + c.type + " " + v + " = x"), 0);
    // The expression with r standing for the variable replaced.
    auto named = [](std::string text, const std::string& v) {
      for (size_t at = 0; (at = text.find("r", at)) != std::string::npos;) {
        const bool alone = (at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]))) &&
                           (at + 1 == text.size() || !std::isalnum(static_cast<unsigned char>(text[at + 1])));
        if (alone) text.replace(at, 1, v);
        at += alone ? v.size() : 1;
      }
      return text;
    };
    s.take_output();
    ASSERT_EQ(s.run("set seed 777"), 0);
    ASSERT_EQ(s.run("replace " + a + " = " + named(c.exp, a) + " if " + named(c.cond, a)), 0);
    const std::string segmented = s.take_output();
    ASSERT_EQ(s.run("set seed 777"), 0);
    ASSERT_EQ(s.run("replace " + b + " = " + named(c.exp, b) + " if (" + named(c.cond, b) + ") & x[_n] == x"), 0);
    EXPECT_EQ(segmented, s.take_output());
    EXPECT_EQ(cells_differing(s), 0);
  }
  // A break drops the new variable.
  const int K = s.in.data.K;
  platform::raise_interrupt();
  EXPECT_EQ(s.run("generate double z = x + y"), 1);
  platform::clear_interrupt();
  EXPECT_EQ(s.in.data.K, K);
}

// A break stops replace with its cells as they were before it: at once,
// and (most runs) part way through, where the segments done on every core
// have written their values.
TEST(LargeData, ABreakLeavesTheCellsOfReplaceAsTheyWere) {
  Session s(large_mode());
  ASSERT_EQ(s.run("set obs 1500000"), 0);
  ASSERT_EQ(s.run("generate double x = mod(_n * 7919, 1009) / 7 - 60"), 0);
  ASSERT_EQ(s.run("generate y = mod(_n * 31, 101) - 50"), 0);
  auto cells = [&s] {
    std::vector<double> c;
    for (int i = 1; i <= s.in.data.N; ++i) c.push_back(s.in.data.get_number(2, i));
    return c;
  };
  const std::vector<double> before = cells();
  platform::raise_interrupt();
  EXPECT_EQ(s.run("replace y = x * 2"), 1);
  platform::clear_interrupt();
  EXPECT_TRUE(cells() == before);
  const char* lines[] = {"replace y = exp(log(abs(x) + 1) / 3) ^ 0.7 + y", "replace y = y * 3 + uniform()",
                         "replace y = exp(log(abs(x) + 1) / 3) ^ 0.7 + y if x > 0"};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    std::thread breaker([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      platform::raise_interrupt();
    });
    const int rc = s.run(line);
    breaker.join();
    platform::clear_interrupt();
    if (rc == 1) EXPECT_TRUE(cells() == before);
    else EXPECT_EQ(rc, 0);
  }
}

TEST(LargeData, SevenDigitCountsStaySeparatedInTheTables) {
  Session s(large_mode());
  ASSERT_EQ(s.run("set obs 1000001"), 0);
  ASSERT_EQ(s.run("generate x = mod(_n, 10)"), 0);
  ASSERT_EQ(s.run("generate y = 2 * x + mod(_n, 7)"), 0);
  s.take_output();
  ASSERT_EQ(s.run("summarize x"), 0);
  EXPECT_NE(s.take_output().find("       x | 1000001 "), std::string::npos);
  ASSERT_EQ(s.run("regress y x"), 0);
  const std::string table = s.take_output();
  EXPECT_NE(table.find(" 999999 "), std::string::npos) << table;
  EXPECT_NE(table.find(" 1000000 "), std::string::npos) << table;
  ASSERT_EQ(s.run("summarize x in 1/500000"), 0);
  EXPECT_NE(s.take_output().find("       x | 500000 "), std::string::npos);
}

}  // namespace
}  // namespace korex_test
