// The text value rule, the free-format reader on hostile bytes, and the
// round trip outfile, dictionary -> infile using.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "korex/data/datafile.h"
#include "korex/data/infile.h"
#include "korex/data/raw_values.h"
#include "korex/data/value_labels.h"
#include "korex/interp/blockstore.h"
#include "tests/support/korex_session.h"

namespace korex {
namespace {

using korex_test::Session;

TEST(NumberText, Grammar) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const std::string digits79 = "1" + std::string(78, '0');
  const Case cases[] = {
      {"1", true, 1},          {"-2.5", true, -2.5},  {"+3", true, 3},      {"1d3", true, 1000},
      {"2D-2", true, 0.02},    {".5", true, 0.5},     {"5.", true, 5},      {".", true, kMissing},
      {"12  ", true, 12},      {"1e999", true, kMissing}, {"1e-999", true, 0}, {"1e", false, 0},
      {"e5", false, 0},        {"1.2.3", false, 0},   {"abc", false, 0},    {"", false, 0},
      {" 12", false, 0},       {"--1", false, 0},     {"0x10", false, 0},   {"1,5", false, 0},
      {"inf", false, 0},       {"+1e2", true, 100},    {"-1234567890123456", true, -1234567890123456.0},       {"nan", false, 0},
  };
  for (const Case& c : cases) {
    double x = -7;
    EXPECT_EQ(read_number_text(c.text, &x), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(x, c.value) << c.text;
    }
  }
  double x = 0;
  EXPECT_TRUE(read_number_text(digits79, &x));
  EXPECT_FALSE(read_number_text(digits79 + "0", &x));
}

struct Labelled : Session {
  Labelled() {
    v = add("sex", kTypeFloat);
    std::strcpy(in.data.var(v).value_label, "sexlbl");
  }
  bool value(std::string_view text, ValueRule rule, double* x, bool quoted = false) {
    return read_numeric_value(in, v, text, quoted, rule, x);
  }
  int v;
};

TEST(ValueRule, LabelsAndAutomatic) {
  Labelled s;
  double x = 0;
  const ValueRule lookup{true, false}, automatic{true, true};
  EXPECT_FALSE(s.value("male", lookup, &x));  // no set yet
  EXPECT_EQ(s.take_output(), "'male' cannot be read as a number\n");
  EXPECT_TRUE(s.value("male", automatic, &x));
  EXPECT_EQ(x, 1);
  EXPECT_TRUE(s.value("female", automatic, &x));
  EXPECT_EQ(x, 2);
  EXPECT_TRUE(s.value("male", lookup, &x));
  EXPECT_EQ(x, 1);
  // The first 8 characters decide; labels keep 8.
  EXPECT_TRUE(s.value("unknown-gender", automatic, &x));
  EXPECT_EQ(x, 3);
  EXPECT_TRUE(s.value("unknown-", lookup, &x));
  EXPECT_EQ(x, 3);
  // A number is a number; a quoted text that is a label is the label.
  ASSERT_EQ(put_value_label(s.in, "sexlbl", 9, "12"), 0);
  EXPECT_TRUE(s.value("12", lookup, &x));
  EXPECT_EQ(x, 12);
  EXPECT_TRUE(s.value("12", lookup, &x, true));
  EXPECT_EQ(x, 9);
  EXPECT_TRUE(s.value("13", lookup, &x, true));
  EXPECT_EQ(x, 13);
  EXPECT_EQ(s.take_output(), "");
}

TEST(ValueRule, AutomaticValues) {
  Labelled s;
  double x = 0;
  const ValueRule automatic{true, true};
  // After the last value -1 comes 1 again, never 0.
  ASSERT_EQ(put_value_label(s.in, "sexlbl", -1, "minus"), 0);
  EXPECT_TRUE(s.value("new", automatic, &x));
  EXPECT_EQ(x, 1);
  // Without a value-label name nothing is added.
  s.in.data.var(s.v).value_label[0] = 0;
  EXPECT_FALSE(s.value("other", automatic, &x));
  // A set of more than 498 labels takes no more.
  std::strcpy(s.in.data.var(s.v).value_label, "big");
  for (int k = 1; k <= 499; ++k) ASSERT_EQ(put_value_label(s.in, "big", k, "l" + std::to_string(k)), 0);
  EXPECT_FALSE(s.value("one more", automatic, &x));
  ASSERT_EQ(put_value_label(s.in, "big", 500, "l500"), 0);
  EXPECT_EQ(put_value_label(s.in, "big", 501, "l501"), 134);
  EXPECT_EQ(put_value_label(s.in, "big", 2.5, "x"), 198);
  char label[9];
  ASSERT_TRUE(find_value_label(s.in, "big", 7, label));
  EXPECT_STREQ(label, "l7");
  ASSERT_EQ(put_value_label(s.in, "big", 7, "seven"), 0);  // replaced in place
  ASSERT_TRUE(find_value_label(s.in, "big", 7, label));
  EXPECT_STREQ(label, "seven");
}

// The free-format reader on bytes as they come: whatever they hold, it ends
// with a count, strings stay within their width and nothing is lost that
// the rules keep.
struct FreeFormat : Session {
  int read(const std::string& bytes, std::vector<int> entries = {1, 2, 3}) {
    empty_memory(in, true);
    add("a", kTypeFloat);
    add("s", string_type(5));
    add("b", kTypeDouble);
    FreeFormatRequest r;
    r.entries = std::move(entries);
    MemorySource src(bytes.data(), bytes.size());
    out.clear();
    return read_free_format(in, src, r, 0);
  }
  std::string cell(int v, int i) {
    char buf[96];
    in.data.get_string(v, i, buf);
    return buf;
  }
};

TEST(FreeFormatReader, HostileBytes) {
  FreeFormat f;
  // A Ctrl-Z ends the data, whatever follows.
  EXPECT_EQ(f.read("1 abc 2\n3 def 4\n\x1a" "5 ghi 6\n"), 0);
  EXPECT_EQ(f.in.data.N, 2);
  // NUL bytes are characters of a value.
  EXPECT_EQ(f.read(std::string("1 a\0b 2\n", 8)), 0);
  EXPECT_EQ(f.in.data.N, 1);
  EXPECT_EQ(f.in.data.get_number(3, 1), 2);
  // A line of 100,000 characters is one value cut to 80, noted once.
  EXPECT_EQ(f.read("1 " + std::string(100000, 'x') + " 2\n"), 0);
  EXPECT_EQ(f.in.data.N, 1);
  EXPECT_EQ(f.cell(2, 1), "xxxxx");
  EXPECT_EQ(f.in.data.get_number(3, 1), 2);
  EXPECT_NE(f.out.find("Data over 80 characters truncated\n"), std::string::npos);
  EXPECT_EQ(f.out.find("Data over 80 characters truncated\n"), f.out.rfind("Data over 80 characters truncated\n"));
  // An unterminated quote runs to the line end.
  EXPECT_EQ(f.read("1 \"open 2\n3 x 4\n"), 0);
  EXPECT_EQ(f.in.data.N, 2);
  EXPECT_EQ(f.cell(2, 1), "open ");
  EXPECT_EQ(f.in.data.get_number(1, 1), 1);
  EXPECT_EQ(f.in.data.get_number(3, 1), 3);
  // CR LF and a last line without a line end.
  EXPECT_EQ(f.read("1,x,2\r\n3,\"y, z\",4"), 0);
  EXPECT_EQ(f.in.data.N, 2);
  EXPECT_EQ(f.cell(2, 2), "y, z");
  EXPECT_EQ(f.in.data.get_number(3, 2), 4);
  EXPECT_EQ(f.out, "(2 observations read)\n");
  // Nothing but blanks and line ends: no observation, no variables left.
  EXPECT_EQ(f.read(" \n\t\n"), 0);
  EXPECT_EQ(f.in.data.K, 0);
  EXPECT_EQ(f.out, "(0 observations read)\n");
  // Random binary junk never breaks the reader.
  std::mt19937 rng(12345);
  for (int round = 0; round < 50; ++round) {
    std::string junk(size_t(rng() % 5000), '\0');
    for (char& c : junk) c = char(rng());
    ASSERT_EQ(f.read(junk), 0);
    for (int i = 1; i <= f.in.data.N && f.in.data.K == 3; ++i) ASSERT_LE(f.cell(2, i).size(), 5u);
  }
}

TEST(FreeFormatReader, ObservationLimit) {
  FreeFormat f;
  std::string many;
  for (int i = 0; i < 40000; ++i) many += "1 a 2\n";
  int capacity = f.in.data.max_observations() - 1;
  EXPECT_EQ(f.read(many), 901);
  EXPECT_EQ(f.in.data.N, capacity);
  EXPECT_NE(f.out.find("no room to add more observations\n"), std::string::npos);
}

// outfile, dictionary then infile using gives back the data set: names,
// types, value-label names, variable labels, missing values and values that
// the display formats show in full.
TEST(RoundTrip, DictionaryGivesBackTheDataSet) {
  Session s;
  char folder[] = "/tmp/korex-rtXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  DataSet& d = s.in.data;
  struct Var {
    const char* name;
    uint8_t type;
    const char* labels;
    const char* label;
  };
  const Var vars[] = {
      {"b", kTypeByte, "yesno", "A byte"},   {"i", kTypeInt, "", ""},
      {"l", kTypeLong, "", "A long, with a comma"}, {"f", kTypeFloat, "yesno", ""},
      {"dbl", kTypeDouble, "", "Thirty characters of label..."}, {"s1", string_type(1), "", ""},
      {"s80", string_type(80), "", "Longest string"},
  };
  for (const Var& v : vars) {
    s.add(v.name, v.type);
    std::strcpy(d.var(d.K).value_label, v.labels);
    ASSERT_EQ(put_variable_label(s.in, v.name, v.label), 0);
  }
  ASSERT_EQ(put_value_label(s.in, "yesno", 0, "no"), 0);
  ASSERT_EQ(put_value_label(s.in, "yesno", 1, "yes"), 0);
  ASSERT_EQ(d.set_observations(4), 0);
  const double numbers[4][5] = {
      {-127, -32767, -99999999, 0.5, 1234.5678},
      {126, 32766, 12345678, -1.25, -0.001},
      {kMissing, kMissing, kMissing, kMissing, kMissing},
      {1, 7, 0, 1, 1e-5},
  };
  const char* s1[] = {"a", "", "\"", "z"};
  const std::string s80[] = {std::string(80, 'w'), "S\xc3\xa3o Paulo, BR", "", "it's"};
  for (int i = 1; i <= 4; ++i) {
    for (int v = 1; v <= 5; ++v) d.put_number(v, i, numbers[i - 1][v - 1]);
    d.put_string(6, i, s1[i - 1]);
    d.put_string(7, i, s80[i - 1]);
  }
  std::string file = std::string(folder) + "/rt";
  ASSERT_EQ(s.run("outfile using " + file + ", dictionary"), 0) << s.out;

  // Keep a copy of what was written, then start again with the value labels.
  std::vector<std::vector<std::string>> before;
  auto snapshot = [&]() {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= d.N; ++i) {
      std::vector<std::string> row;
      for (int v = 1; v <= d.K; ++v) {
        char buf[96];
        if (d.is_string(v)) d.get_string(v, i, buf);
        else std::snprintf(buf, sizeof buf, "%.17g", d.get_number(v, i));
        row.push_back(buf);
      }
      rows.push_back(row);
    }
    return rows;
  };
  before = snapshot();
  empty_memory(s.in, false);
  s.out.clear();
  ASSERT_EQ(s.run("infile using " + file), 0) << s.out;
  ASSERT_EQ(d.K, 7);
  ASSERT_EQ(d.N, 4);
  for (int v = 1; v <= 7; ++v) {
    EXPECT_STREQ(d.var(v).name, vars[v - 1].name);
    EXPECT_EQ(d.type(v), vars[v - 1].type) << v;
    EXPECT_STREQ(d.var(v).value_label, vars[v - 1].labels);
    char label[32];
    get_variable_label(s.in, v, label);
    EXPECT_STREQ(label, vars[v - 1].label);
  }
  EXPECT_EQ(snapshot(), before);
  std::string cleanup = std::string("rm -rf ") + folder;
  EXPECT_EQ(std::system(cleanup.c_str()), 0);
}

// A dictionary that fails leaves nothing behind: no variable, no label.
TEST(Dictionary, FailureLeavesNothing) {
  Session s;
  const char* dictionaries[] = {
      "dictionary {\n x \"label x\"\n str5 y :l\n}\n",
      "dictionary {\n x \"label x\"\n y %9q\n}\n",
      "dictionary {\n x \"label x\"\n",
      "dictionary using nowhere/at/all {\n x \"label x\"\n}\n",
  };
  DataFileOpener none = [](Interp&, const std::string&) { return std::unique_ptr<ByteSource>(); };
  for (const char* text : dictionaries) {
    s.in.tok.set_line("");
    MemorySource src(text, std::strlen(text));
    EXPECT_NE(infile_dictionary(s.in, src, none), 0) << text;
    EXPECT_EQ(s.in.data.K, 0) << text;
    EXPECT_EQ(s.in.store.next(kNoBlock, kBlockVariableLabel), kNoBlock) << text;
  }
}

}  // namespace
}  // namespace korex
