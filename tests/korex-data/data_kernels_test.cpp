// Kernels of the data-management commands where a fault hides from the
// session tests: the using-file reader cut at every byte (memory must come
// back exactly), both byte orders, and the value-label set operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "korex/data/datafile.h"
#include "korex/data/value_labels.h"
#include "korex/interp/messages.h"
#include "tests/support/korex_session.h"

namespace korex_test {
namespace {

using korex::kMissing;

// The bytes of a file written by save from a small data set with a label,
// a value-label set and a sort key.
std::vector<uint8_t> saved_file(bool swapped_copy) {
  Session s;
  int id = s.add("id", korex::kTypeInt);
  int y = s.add("y", korex::kTypeDouble);
  int t = s.add("t", korex::string_type(3));
  int l = s.add("l", korex::kTypeLong);
  EXPECT_EQ(s.in.data.set_observations(4), 0);
  for (int i = 1; i <= 4; ++i) {
    s.in.data.put_number(id, i, i * 2);
    s.in.data.put_number(y, i, i == 3 ? kMissing : -1.5 * i);
    s.in.data.put_string(t, i, std::string(size_t(i % 4), 'a'));
    s.in.data.put_number(l, i, 100000 * i);
  }
  std::snprintf(s.in.data.var(y).value_label, 9, "yl");
  EXPECT_EQ(korex::put_value_label(s.in, "yl", -3, "minus 3"), 0);
  EXPECT_EQ(korex::put_variable_label(s.in, "y", "why"), 0);
  s.in.data.sort_list = {int16_t(id)};
  korex::MemorySink sink;
  EXPECT_EQ(korex::store_data_file(s.in, sink, true), 0);
  std::vector<uint8_t> bytes = sink.bytes;
  if (!swapped_copy) return bytes;
  // The same file in the other byte order: header numbers, sort list,
  // numeric cells and value-label numbers reversed.
  const int K = 4, W = 2 + 8 + 3 + 4, N = 4;
  auto flip = [&](size_t at, int width) { std::reverse(bytes.begin() + long(at), bytes.begin() + long(at) + width); };
  bytes[1] = 1;
  flip(4, 2);
  flip(6, 4);
  for (int k = 0; k <= K; ++k) flip(42 + 10 * K + 2 * size_t(k), 2);
  size_t records = 44 + 60 * K;
  for (int i = 0; i < N; ++i) {
    size_t r = records + size_t(i * W);
    flip(r, 2);
    flip(r + 2, 8);
    flip(r + 13, 4);
  }
  size_t set = records + size_t(N * W);
  flip(set, 2);
  flip(set + 12, 2);
  return bytes;
}

// A master of three observations keyed by id, sorted, with a label.
void master(Session& s) {
  int id = s.add("id", korex::kTypeInt);
  int m = s.add("m", korex::kTypeFloat);
  ASSERT_EQ(s.in.data.set_observations(3), 0);
  for (int i = 1; i <= 3; ++i) {
    s.in.data.put_number(id, i, i * 3 - 1);  // 2 5 8
    s.in.data.put_number(m, i, i);
  }
  ASSERT_EQ(korex::put_variable_label(s.in, "m", "master"), 0);
  s.in.data.sort_list = {int16_t(id)};
}

// Merges (or appends) `bytes` into the master through the reader; returns
// the return code and leaves N updated on success as the commands do.
int join(Session& s, const std::vector<uint8_t>& bytes, bool by_key) {
  korex::MemorySource src(bytes.data(), bytes.size());
  korex::UsingFile file(s.in, src, "f.dta");
  int rc = file.open(by_key ? std::vector<int>{1} : std::vector<int>{});
  int last = s.in.data.N;
  while (rc == 0 && file.records_left()) {
    korex::UsingFile::Record r;
    rc = file.next(r);
    if (rc == 0) file.fill(r, ++last);
  }
  if (rc == 0) rc = file.define_value_labels();
  if (rc != 0) file.roll_back();
  else s.in.data.N = last;
  return rc;
}

std::string snapshot(Session& s) {
  korex::MemorySink sink;
  EXPECT_EQ(korex::store_data_file(s.in, sink, true), 0);
  std::string labels;
  for (korex::BlockId b = s.in.store.next(korex::kNoBlock, 0, true); b != korex::kNoBlock;
       b = s.in.store.next(b, 0, true))
    labels += std::string(s.in.store.name(b)) + "/" + std::to_string(s.in.store.kind(b)) + ";";
  return std::string(sink.bytes.begin(), sink.bytes.end()) + labels;
}

TEST(UsingFile, EveryCutOfTheFileLeavesMemoryExactlyAsItWas) {
  const std::vector<uint8_t> whole = saved_file(false);
  const size_t labels_start = whole.size() - (12 + 10);
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    Session s;
    master(s);
    const std::string before = snapshot(s);
    std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
    int rc = join(s, part, false);
    if (cut >= labels_start && cut < labels_start + 12) {
      // The records are whole and a set's head is incomplete: the label
      // list ends there, as it does for use.
      EXPECT_EQ(rc, 0) << "cut at " << cut;
      continue;
    }
    EXPECT_NE(rc, 0) << "cut at " << cut;
    EXPECT_EQ(snapshot(s), before) << "cut at " << cut;
  }
}

TEST(UsingFile, BothByteOrdersGiveTheSameData) {
  Session a, b;
  master(a);
  master(b);
  ASSERT_EQ(join(a, saved_file(false), false), 0);
  ASSERT_EQ(join(b, saved_file(true), false), 0);
  EXPECT_EQ(snapshot(a), snapshot(b));
  // Spot checks: the appended records carry the file's values.
  korex::DataSet& d = a.in.data;
  ASSERT_EQ(d.N, 7);
  EXPECT_EQ(d.get_number(1, 4), 2);
  EXPECT_EQ(d.get_number(2, 4), kMissing);  // m is missing in filled observations
  EXPECT_EQ(d.get_number(3, 5), -3.0);      // y, record 2
  EXPECT_EQ(d.get_number(3, 6), kMissing);
  EXPECT_EQ(d.get_number(5, 7), 400000);    // l
  char text[81];
  d.get_string(4, 7, text);
  EXPECT_STREQ(text, "");
  d.get_string(4, 6, text);
  EXPECT_STREQ(text, "aaa");
  char label[9];
  EXPECT_TRUE(korex::find_value_label(a.in, "yl", -3, label));
  EXPECT_STREQ(label, "minus 3");
}

TEST(ValueLabels, PutAddsReplacesAndStopsAt500Quietly) {
  Session s;
  std::vector<korex::ValueLabel> list;
  ASSERT_EQ(korex::put_value_label(s.in, "set", 1, "one"), 0);
  ASSERT_EQ(korex::put_value_label(s.in, "set", -32767, "lowest"), 0);
  ASSERT_EQ(korex::put_value_label(s.in, "set", 1, "uno-long-text"), 0);
  ASSERT_TRUE(korex::load_value_labels(s.in, "set", list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].value, 1);
  EXPECT_EQ(list[0].label(), "uno-long");  // 8 characters kept
  EXPECT_EQ(list[1].value, -32767);
  s.take_output();
  EXPECT_EQ(korex::put_value_label(s.in, "set", 2.5, "x"), 198);
  EXPECT_EQ(korex::put_value_label(s.in, "set", 40000, "x"), 198);
  for (int v = 2; v <= 499; ++v) ASSERT_EQ(korex::put_value_label(s.in, "set", v, "v"), 0);
  EXPECT_EQ(korex::put_value_label(s.in, "set", 501, "v"), 134);
  EXPECT_EQ(korex::put_value_label(s.in, "set", 499, "last"), 0);  // replacing still works at 500
  EXPECT_EQ(s.take_output(), "");  // the callers report
  ASSERT_TRUE(korex::load_value_labels(s.in, "set", list));
  EXPECT_EQ(list.size(), 500u);
  EXPECT_EQ(list.back().label(), "last");
}

// compress at the edges of each type: the missing codes (127, 32767,
// 2147483647) cannot be stored in the smaller type, nor can -128 or -32768,
// nor anything that is not an integer; nothing becomes float.
TEST(Compress, TypeChosenAtTheEdgesOfEachType) {
  struct Case {
    uint8_t from;
    std::vector<double> values;
    const char* to;  // type name after compress
  } cases[] = {
      {korex::kTypeFloat, {1, 2, kMissing}, "byte"},
      {korex::kTypeFloat, {126, -127}, "byte"},
      {korex::kTypeFloat, {127}, "int"},
      {korex::kTypeFloat, {-128}, "int"},
      {korex::kTypeFloat, {32767}, "float"},
      {korex::kTypeFloat, {1.5}, "float"},
      {korex::kTypeDouble, {32766, -32767}, "int"},
      {korex::kTypeDouble, {-32768}, "long"},
      {korex::kTypeDouble, {40000}, "long"},
      {korex::kTypeDouble, {-2147483647.0}, "long"},
      {korex::kTypeDouble, {2147483647.0}, "double"},
      {korex::kTypeDouble, {4294967296.0}, "double"},
      {korex::kTypeDouble, {0.5}, "double"},
      {korex::kTypeDouble, {kMissing}, "byte"},
      {korex::kTypeLong, {32766}, "int"},
      {korex::kTypeLong, {32767}, "long"},
      {korex::kTypeInt, {126}, "byte"},
      {korex::kTypeInt, {127}, "int"},
      {korex::kTypeByte, {1}, "byte"},
  };
  for (const Case& c : cases) {
    Session s;
    int v = s.add("v", c.from);
    ASSERT_EQ(s.in.data.set_observations(int(c.values.size())), 0);
    for (size_t i = 0; i < c.values.size(); ++i) s.in.data.put_number(v, int(i) + 1, c.values[i]);
    ASSERT_EQ(s.run("compress"), 0);
    char name[8];
    EXPECT_STREQ(korex::type_name(s.in.data.type(1), name), c.to) << c.values[0];
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(s.in.data.get_number(1, int(i) + 1), c.values[i]);
  }
}

// Dropping variables moves the cells of those that stay: every pattern of
// kept and dropped variables of mixed widths must keep each value, the
// order of the variables and the sort keys that survive.
TEST(DropVariables, EveryPatternKeepsTheValuesThatStay) {
  const uint8_t types[] = {korex::kTypeByte, korex::string_type(3), korex::kTypeDouble, korex::kTypeInt,
                           korex::kTypeFloat, korex::string_type(1), korex::kTypeLong};
  const int K = int(sizeof types), N = 3;
  for (int pattern = 0; pattern < (1 << K); ++pattern) {
    Session s;
    for (int v = 0; v < K; ++v) s.add(("v" + std::to_string(v)).c_str(), types[v]);
    ASSERT_EQ(s.in.data.set_observations(N), 0);
    for (int v = 1; v <= K; ++v)
      for (int i = 1; i <= N; ++i) {
        if (s.in.data.is_string(v)) s.in.data.put_string(v, i, std::string(1, char('a' + v + i)));
        else s.in.data.put_number(v, i, 10 * v + i);
      }
    s.in.data.sort_list = {3, 1};
    std::vector<bool> drop(size_t(K) + 1, false);
    for (int v = 1; v <= K; ++v) drop[size_t(v)] = (pattern >> (v - 1)) & 1;
    s.in.data.drop_variables(drop);
    int w = 0;
    for (int v = 1; v <= K; ++v) {
      if (drop[size_t(v)]) continue;
      ++w;
      ASSERT_STREQ(s.in.data.var(w).name, ("v" + std::to_string(v - 1)).c_str()) << pattern;
      for (int i = 1; i <= N; ++i) {
        if (s.in.data.is_string(w)) {
          char text[81];
          s.in.data.get_string(w, i, text);
          EXPECT_EQ(text, std::string(1, char('a' + v + i))) << pattern;
        } else {
          EXPECT_EQ(s.in.data.get_number(w, i), 10 * v + i) << pattern;
        }
      }
    }
    ASSERT_EQ(s.in.data.K, w);
    std::vector<int16_t> keys;
    if (!drop[3]) {
      keys.push_back(int16_t(3 - drop[1] - drop[2]));
      if (!drop[1]) keys.push_back(1);
    }
    EXPECT_EQ(s.in.data.sort_list, keys) << pattern;
  }
}

}  // namespace
}  // namespace korex_test
