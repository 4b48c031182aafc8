// The data-file reader and writer: the byte layout, both header forms, both
// byte orders, value-label sets, and every kind of damaged file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "korex/data/datafile.h"
#include "korex/interp/macros.h"
#include "tests/support/korex_session.h"

namespace korex_test {
namespace {

using korex::BlockId;
using korex::kMissing;

// Data sets are written to byte vectors in memory, read back into fresh sessions and compared as
// text, so no test touches a disk. fill_sample builds a small data set, save_image and load_image
// carry it through the writer and reader, and snapshot and value_label_sets turn the result into
// strings. Other helpers rewrite an image in another byte order or header form, or build one by
// hand, so that single bytes can be damaged at known offsets. The last tests cover failing writes
// and the describe listings.
constexpr int kSampleN = 5;

// A value-label set block in the store's layout: n, values, 8-byte labels.
void define_set(Session& s, const char* name, const std::vector<std::pair<int16_t, const char*>>& entries) {
  // The block takes 2 bytes for the count, then 2 per value and 8 per label, so three entries need
  // 32 bytes. All the values come before the first label.
  int n = int(entries.size());
  BlockId b = s.in.store.create(name, korex::kBlockValueLabels, n, 2 + 10 * n);
  ASSERT_NE(b, korex::kNoBlock);
  uint8_t* p = s.in.store.data(b);
  // Clears the label fields, so a label shorter than 8 characters is followed by zero bytes.
  std::memset(p, 0, size_t(2 + 10 * n));
  p[0] = uint8_t(n);
  p[1] = uint8_t(n >> 8);
  for (int k = 0; k < n; ++k) {
    // Values are stored low byte first. The cast to uint16_t keeps the shift of a negative value
    // well defined.
    p[2 + 2 * k] = uint8_t(entries[k].first);
    p[3 + 2 * k] = uint8_t(uint16_t(entries[k].first) >> 8);
    // The copy stops at 8 bytes, so a label such as "eight ch" fills its field and has no
    // terminator. With three entries the labels start at byte 8, and the third is at byte 24.
    std::memcpy(p + 2 + 2 * n + 8 * k, entries[k].second, strnlen(entries[k].second, 8));
  }
}

// Six variables, one of each kind of cell, with labels, a value-label set
// that is used, one that is not, and a sort list.
void fill_sample(Session& s) {
  // The numeric columns mix extreme values, a missing value and zero, so that a wrong width, sign
  // or missing code shows up in a comparison. The record width is 4 + 2 + 1 + 4 + 8 + 5 = 24
  // bytes, a figure that later tests rely on.
  korex::DataSet& d = s.in.data;
  int x = s.add("x", korex::kTypeFloat);
  int n = s.add("n", korex::kTypeInt);
  int b = s.add("b", korex::kTypeByte);
  int l = s.add("l", korex::kTypeLong);
  int w = s.add("weight", korex::kTypeDouble);
  int t = s.add("town", korex::string_type(5));
  ASSERT_EQ(d.set_observations(kSampleN), 0);
  const double xs[] = {1.5, -2.25, kMissing, 1e38, 0};
  const double ns[] = {32766, -32767, kMissing, 7, 0};
  const double bs[] = {126, -127, kMissing, 1, 0};
  const double ls[] = {2147483646, -2147483647, kMissing, 12, 0};
  const double ws[] = {0.1, -1e300, kMissing, 3.25, 0};
  // "Paris" fills the five bytes of the str5 variable completely, and the empty string leaves them
  // unused.
  const char* ts[] = {"Paris", "Rome", "", "Oslo", "a"};
  for (int i = 1; i <= kSampleN; ++i) {
    d.put_number(x, i, xs[i - 1]);
    d.put_number(n, i, ns[i - 1]);
    d.put_number(b, i, bs[i - 1]);
    d.put_number(l, i, ls[i - 1]);
    d.put_number(w, i, ws[i - 1]);
    d.put_string(t, i, ts[i - 1]);
  }
  std::strcpy(d.var(x).format, "%9.2f");
  // The variable holds just the name of a set; the set itself is created further down.
  std::strcpy(d.var(n).value_label, "yesno");
  std::strcpy(d.label, "Sample data for the file tests");
  // The sort list holds variable numbers, most important key first: here 4 for l, then 1 for x.
  d.sort_list = {int16_t(l), int16_t(x)};
  ASSERT_EQ(korex::put_variable_label(s.in, "x", "Height in metres"), 0);
  ASSERT_EQ(korex::put_variable_label(s.in, "town", "Town of birth (31 characters..)"), 0);
  // No variable refers to this set, so the writer is expected to leave it out.
  define_set(s, "unused", {{1, "one"}});
  define_set(s, "yesno", {{0, "no"}, {1, "yes"}, {7, "eight ch"}});
  d.changed = true;
}

// A failed save is reported with EXPECT because the fatal ASSERT macros cannot be used in a
// function that returns a value.
std::vector<uint8_t> save_image(const Session& s, bool labels = true) {
  korex::MemorySink sink;
  EXPECT_EQ(korex::store_data_file(s.in, sink, labels), 0);
  return sink.bytes;
}

// Gives back the reader's return code so that tests of damaged files can check it. The file name
// is fixed, and turns up again in the S_FN macro and in the messages.
int load_image(Session& s, const std::vector<uint8_t>& bytes, bool labels = true) {
  korex::MemorySource src(bytes.data(), bytes.size());
  return korex::load_data_file(s.in, src, "t.dta", labels);
}

// Everything a data set shows: descriptors, labels, cells, sort list.
std::string snapshot(const Session& s) {
  // Comparing two data sets as one string shows the differing variable or cell directly in the
  // failure text. Value-label sets are not part of it and need value_label_sets.
  const korex::DataSet& d = s.in.data;
  char head[80];
  std::snprintf(head, sizeof head, "K=%d N=%d kind=%d label=%s\n", d.K, d.N, int(d.kind), d.label);
  std::string r = head;
  for (int v = 1; v <= d.K; ++v) {
    char label[32];
    korex::get_variable_label(s.in, v, label);
    r += std::string(d.var(v).name) + " " + std::to_string(d.type(v)) + " " + d.var(v).format + " [" +
         d.var(v).value_label + "] [" + label + "]:";
    for (int i = 1; i <= d.N; ++i) {
      if (d.is_string(v)) {
        char buf[82];
        d.get_string(v, i, buf);
        r += std::string(" '") + buf + "'";
      } else {
        char buf[40];
        // Seventeen significant digits tell any two different doubles apart, so equal text means
        // equal numbers.
        std::snprintf(buf, sizeof buf, " %.17g", d.get_number(v, i));
        r += buf;
      }
    }
    r += "\n";
  }
  r += "sorted:";
  for (int16_t k : d.sort_list) {
    r += ' ';
    r += std::to_string(k);
  }
  return r;
}

std::string value_label_sets(const Session& s) {
  std::string r;
  // The walk starts by passing kNoBlock to next and ends when next returns it. The order is the
  // store's own, which need not be the order of the sets in the file.
  for (BlockId b = s.in.store.next(korex::kNoBlock, korex::kBlockValueLabels); b != korex::kNoBlock;
       b = s.in.store.next(b, korex::kBlockValueLabels)) {
    const uint8_t* p = s.in.store.data(b);
    // The casts to int16_t here and for the values restore the sign, so a stored 0xffff reads as
    // -1.
    int n = int16_t(p[0] | p[1] << 8);
    r += std::string(s.in.store.name(b)) + ":";
    for (int k = 0; k < n; ++k) {
      int value = int16_t(p[2 + 2 * k] | p[3 + 2 * k] << 8);
      const char* label = reinterpret_cast<const char*>(p + 2 + 2 * n + 8 * k);
      r += ' ';
      r += std::to_string(value);
      r += '=';
      // An 8-character label has no terminator, so the length is limited to the field.
      r.append(label, strnlen(label, 8));
    }
    r += ";";
  }
  return r;
}

// Joins two bytes, low byte first, into a number from 0 to 65535; it does not restore a sign.
int le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

// Compares the sessions before and after, then saves the loaded one again. The second save would
// show a difference in the bytes that snapshot leaves out.
TEST(DataFileLayout, RoundTripKeepsEverythingAndDropsUnusedSets) {
  Session a;
  fill_sample(a);
  std::string before = snapshot(a);
  std::vector<uint8_t> image = save_image(a);
  Session b;
  ASSERT_EQ(load_image(b, image), 0);
  EXPECT_EQ(snapshot(b), before);
  EXPECT_EQ(value_label_sets(b), "yesno: 0=no 1=yes 7=eight ch;");
  EXPECT_FALSE(b.in.data.changed);
  EXPECT_EQ(korex::macro_or_empty(b.in, "S_FN"), "t.dta");
  EXPECT_EQ(b.take_output(), "(Sample data for the file tests)\n");
  // The image read back writes the same bytes again.
  EXPECT_EQ(save_image(b), image);
}

TEST(DataFileLayout, SizesFieldsAndFormatByte) {
  Session s;
  s.add("a", korex::kTypeLong);
  s.add("bb", korex::kTypeDouble);
  s.add("c", korex::kTypeInt);
  ASSERT_EQ(s.in.data.set_observations(10), 0);
  std::vector<uint8_t> image = save_image(s);
  // The fixed part is 42 header bytes plus 2 for the extra sort-list entry. A variable adds 60:
  // type 1, name 9, sort entry 2, format 7, value-label name 9 and variable label 32. Ten records
  // of 4 + 8 + 2 bytes make the 140.
  ASSERT_EQ(image.size(), size_t(44 + 180 + 140));
  EXPECT_EQ(image[0], 0x67);
  EXPECT_EQ(image[1], 2);
  EXPECT_EQ(image[2], 1);
  EXPECT_EQ(le16(image, 4), 3);
  EXPECT_EQ(le16(image, 6) | le16(image, 8) << 16, 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[42]), 3), "ldi");
  // The names follow the three type codes in fields of 9 bytes, so the second one starts at 42 + 3
  // + 9.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[42 + 3 + 9])), "bb");
  // Types and names take 10 bytes per variable, which puts the sort list at 42 + 30.
  EXPECT_EQ(le16(image, 42 + 30), 0);  // empty sort list
  // The sort list has K + 1 entries, so the formats begin at 44 + 12 * K, here 80.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[44 + 36])), "%10.0g");
  // An int missing code sits at the end of the first record.
  EXPECT_EQ(le16(image, 44 + 60 * 3 + 12), 32767);
  // Adding a byte variable changes the first byte of the file from 0x67 to 0x68 and the record
  // width from 14 to 15, hence the 150 bytes of records below.
  s.add("d", korex::kTypeByte);
  EXPECT_EQ(save_image(s)[0], 0x68);
  EXPECT_EQ(save_image(s, false).size(), size_t(44 + 240 + 150));
}

// The labels flag is checked on both sides: saving without labels makes a shorter file, and a file
// that does contain the sets is loaded with the flag off.
TEST(DataFileLayout, NolabelWritesAndReadsNoSets) {
  Session a;
  fill_sample(a);
  std::vector<uint8_t> with = save_image(a), without = save_image(a, false);
  EXPECT_LT(without.size(), with.size());
  Session b;
  ASSERT_EQ(load_image(b, with, false), 0);
  EXPECT_EQ(value_label_sets(b), "");
  EXPECT_STREQ(b.in.data.var(2).value_label, "yesno");  // the name stays; the set need not exist
}

// Rewrites a little-endian image (header form 0x67/0x68) as the other byte
// order would have stored it.
std::vector<uint8_t> swap_byte_order(const std::vector<uint8_t>& in) {
  // Only the copy is changed. Counts, types and widths are still read from in, because those
  // positions in b may already be reversed.
  std::vector<uint8_t> b = in;
  auto rev = [&b](size_t at, size_t n) { std::reverse(b.begin() + long(at), b.begin() + long(at + n)); };
  // Byte 1 names the byte order: 2 in the images the writer makes here, 1 for the opposite order.
  b[1] = 1;
  int K = le16(in, 4);
  int N = le16(in, 6) | le16(in, 8) << 16;
  rev(4, 2);
  rev(6, 4);
  std::vector<int> widths;
  int W = 0;
  for (int v = 0; v < K; ++v) {
    uint8_t t = in[42 + size_t(v)];
    int w = korex::type_width(t);
    widths.push_back(korex::is_string_type(t) ? 1 : w);  // strings are never reversed
    W += w;
  }
  // Runs to K inclusive because the list has one entry more than there are variables.
  for (int k = 0; k <= K; ++k) rev(42 + 10 * size_t(K) + 2 * size_t(k), 2);
  size_t at = 44 + 60 * size_t(K);
  for (int i = 0; i < N; ++i) {
    for (int v = 0; v < K; ++v) {
      int w = korex::type_width(in[42 + size_t(v)]);
      // One-byte cells need no reversal, and strings were entered with width 1 above to be skipped
      // too. The position still moves on by the true width.
      if (widths[size_t(v)] > 1) rev(at, size_t(w));
      at += size_t(w);
    }
  }
  // What remains are value-label sets: a 12-byte head that starts with the count, then 2 bytes per
  // value and 8 per label. The count and the values are reversed, while the name and labels are
  // text and stay as they are.
  while (at + 12 <= b.size()) {
    int n = le16(in, at);
    rev(at, 2);
    for (int k = 0; k < n; ++k) rev(at + 12 + 2 * size_t(k), 2);
    at += 12 + 10 * size_t(n);
  }
  return b;
}

// The older 40-byte header in front of the same sections.
std::vector<uint8_t> old_header_form(const std::vector<uint8_t>& in) {
  // This header is two bytes shorter because the observation count has 2 bytes instead of 4, so
  // the form suits only counts below 65536. The 32-byte data label moves from offset 10 to 8, and
  // the sections after it are copied unchanged.
  std::vector<uint8_t> b(40, 0);
  b[0] = 0x66;
  b[2] = in[2];
  b[4] = in[4];
  b[5] = in[5];
  b[6] = in[6];
  b[7] = in[7];
  std::copy(in.begin() + 10, in.begin() + 42, b.begin() + 8);
  b.insert(b.end(), in.begin() + 42, in.end());
  return b;
}

// Both variants must load to the same data as the plain image, and saving again must give that
// image, so neither the foreign byte order nor the old header survives in memory.
TEST(DataFileLayout, OtherByteOrderAndOlderHeaderReadTheSame) {
  Session a;
  fill_sample(a);
  std::string before = snapshot(a);
  std::vector<uint8_t> image = save_image(a);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"most significant byte first", swap_byte_order(image)},
      {"older header", old_header_form(image)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session b;
    ASSERT_EQ(load_image(b, c.bytes), 0) << b.out;
    EXPECT_EQ(snapshot(b), before);
    EXPECT_EQ(value_label_sets(b), "yesno: 0=no 1=yes 7=eight ch;");
    // Written back in the native order, byte for byte the original.
    EXPECT_EQ(save_image(b), image);
  }
}

TEST(DataFileLayout, RepeatedSetNameGivesANoteAndKeepsTheFirst) {
  Session a;
  fill_sample(a);
  std::vector<uint8_t> image = save_image(a);
  // Append a second "yesno" record with other contents.
  const uint8_t extra[] = {1, 0, 'y', 'e', 's', 'n', 'o', 0, 0, 0, 0, 0, 5, 0, 'f', 'i', 'v', 'e', 0, 0, 0, 0};
  // Sets are the last section, with no count of them in the header, so another one can simply be
  // appended.
  image.insert(image.end(), extra, extra + sizeof extra);
  Session b;
  ASSERT_EQ(load_image(b, image), 0);
  // The repeated set is not an error: the load still returns 0 and adds one note after the data
  // label.
  EXPECT_EQ(b.take_output(), "(Sample data for the file tests)\n(label yesno already defined)\n");
  EXPECT_EQ(value_label_sets(b), "yesno: 0=no 1=yes 7=eight ch;");
}

TEST(DataFileLayout, AnEmptySetReadsAsAnEmptySet) {
  Session a;
  fill_sample(a);
  std::vector<uint8_t> image = save_image(a);
  // A count of 0 makes a record of the 12-byte head alone. It must come back as a set with a name
  // and no entries, not be dropped.
  const uint8_t empty[] = {0, 0, 'n', 'o', 'n', 'e', 0, 0, 0, 0, 0, 0};
  image.insert(image.end(), empty, empty + sizeof empty);
  Session b;
  ASSERT_EQ(load_image(b, image), 0);
  EXPECT_EQ(value_label_sets(b), "none:;yesno: 0=no 1=yes 7=eight ch;");
}

// --- damaged files ---------------------------------------------------------------

std::vector<uint8_t> header_bytes(int K, uint32_t N, const std::string& types) {
  // Builds just the 42 fixed bytes and the type codes. The data label stays zero, that is, empty.
  std::vector<uint8_t> b(42 + types.size(), 0);
  b[0] = 0x67;
  b[1] = 2;
  b[2] = 1;
  b[4] = uint8_t(K);
  b[5] = uint8_t(K >> 8);
  for (int k = 0; k < 4; ++k) b[6 + size_t(k)] = uint8_t(N >> (8 * k));
  std::copy(types.begin(), types.end(), b.begin() + 42);
  return b;
}

// A complete file of K float variables named v1.. and N observations of 0.
std::vector<uint8_t> floats_file(int K, int N) {
  // The sections are appended in file order, so the total is 44 + 60 * K + 4 * K * N bytes. For
  // two variables and three observations that is 188.
  std::vector<uint8_t> b = header_bytes(K, uint32_t(N), std::string(size_t(K), 'f'));
  for (int v = 0; v < K; ++v) {
    // Zeroed first because all 9 bytes go into the file, including those after the terminator.
    char name[9] = {};
    std::snprintf(name, sizeof name, "v%d", v + 1);
    b.insert(b.end(), name, name + 9);
  }
  // A sort list of zeros is an empty one.
  b.insert(b.end(), 2 * size_t(K) + 2, 0);
  for (int v = 0; v < K; ++v) {
    const char format[7] = "%9.0g";
    b.insert(b.end(), format, format + 7);
  }
  // Value-label names, variable labels and cells can share one run of zeros: empty names, empty
  // labels and the number 0.
  b.insert(b.end(), 9 * size_t(K) + 32 * size_t(K) + 4 * size_t(K) * size_t(N), 0);
  return b;
}

TEST(DataFileDamage, BadFilesFailCleanlyAndLeaveMemoryEmpty) {
  std::vector<uint8_t> fine = floats_file(2, 3);
  // Works on a copy, so fine serves all the rows. It lengthens the copy when the patch reaches
  // past the end, which is how the rows that patch at sets append a set record.
  auto with = [](std::vector<uint8_t> b, size_t at, std::vector<uint8_t> bytes) {
    if (b.size() < at + bytes.size()) b.resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
    return b;
  };
  auto cut = [](std::vector<uint8_t> b, size_t n) {
    b.resize(n);
    return b;
  };
  std::vector<uint8_t> labels_at_end = fine;
  // The file has no sets of its own, so its end is where the first one would start.
  const size_t sets = fine.size();
  // The patches are low byte first: 0x2c, 0x01 is 300 variables, 0x40, 0x9c is 40000 observations
  // and 0x58, 0x02 is 600 entries. Offset 42 is the type of the first variable, 43 that of the
  // second.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int rc;
    const char* message;
  } cases[] = {
      {"empty file", {}, 610, "file t.dta not Korex format\n"},
      {"unknown format byte", with(fine, 0, {0x65}), 610, "file t.dta not Korex format\n"},
      {"short header", cut(fine, 41), 610, "file t.dta not Korex format\n"},
      {"short older header", {0x66, 0, 1, 0, 1, 0}, 610, "file t.dta not Korex format\n"},
      {"more variables than maxvar", with(fine, 4, {0x2c, 0x01}), 900, "no room to add more variables\n"},
      {"more observations than fit", with(fine, 6, {0x40, 0x9c, 0, 0}), 901, "no room to add more observations\n"},
      {"negative-looking observation count", with(fine, 6, {0xff, 0xff, 0xff, 0xff}), 901,
       "no room to add more observations\n"},
      {"unknown type code", with(fine, 43, {'x'}), 610, "file t.dta not Korex format\n"},
      {"string type past str80", with(fine, 42, {0xd0}), 610, "file t.dta not Korex format\n"},
      {"type code zero", with(fine, 42, {0}), 610, "file t.dta not Korex format\n"},
      {"ends inside the names", cut(fine, 50), 612, "unexpected end of file\n"},
      {"ends inside the records", cut(fine, fine.size() - 1), 612, "unexpected end of file\n"},
      {"set of 600 entries", with(fine, sets, {0x58, 0x02, 's', 0, 0, 0, 0, 0, 0, 0, 0, 0}), 610, "file t.dta not Korex format\n"},
      {"set of -1 entries", with(fine, sets, {0xff, 0xff, 's', 0, 0, 0, 0, 0, 0, 0, 0, 0}), 610, "file t.dta not Korex format\n"},
      {"set body cut short", with(fine, sets, {2, 0, 's', 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}), 612,
       "unexpected end of file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    // The variable and the old file name are there beforehand, so the checks below can tell memory
    // that was kept from memory that was emptied.
    s.add("kept", korex::kTypeFloat);
    ASSERT_EQ(korex::set_macro(s.in, "S_FN", "old.dta"), 0);
    EXPECT_EQ(load_image(s, c.bytes), c.rc);
    EXPECT_EQ(s.take_output(), c.message);
    // Code 610 covers two situations. A short header or a wrong first byte is noticed before
    // anything is cleared; a bad type code or set count follows an accepted 0x67 header, when the
    // old data has already gone.
    if (c.rc == 610 && (c.bytes.size() < 42 || c.bytes[0] != 0x67)) {
      // A file that is not one at all leaves memory as it was.
      EXPECT_EQ(s.in.data.K, 1);
      EXPECT_EQ(korex::macro_or_empty(s.in, "S_FN"), "old.dta");
    } else {
      EXPECT_EQ(s.in.data.K, 0);
      EXPECT_EQ(s.in.data.N, 0);
      // The file name is cleared together with the data, so S_FN does not name a file whose data
      // is not in memory.
      EXPECT_EQ(korex::macro_or_empty(s.in, "S_FN"), "");
      EXPECT_EQ(value_label_sets(s), "");
    }
  }
}

TEST(DataFileDamage, FieldsWithoutTerminatorsAreCut) {
  // With two variables the sections start at these offsets: names 44, sort list 62, formats 68,
  // value-label names 82 and variable labels 100.
  std::vector<uint8_t> b = floats_file(2, 1);
  std::fill(b.begin() + 10, b.begin() + 42, 'L');              // data label of 32 characters
  std::fill(b.begin() + 44, b.begin() + 53, 'n');              // name of 9 characters
  std::fill(b.begin() + 68, b.begin() + 75, 'F');              // format of 7 characters
  std::fill(b.begin() + 82, b.begin() + 91, 'V');              // value-label name of 9
  std::fill(b.begin() + 100, b.begin() + 132, 'T');            // variable label of 32
  b[62] = 2;                                                   // sort list: v2, then 7 (no such variable)
  b[64] = 7;
  Session s;
  ASSERT_EQ(load_image(s, b), 0);
  const korex::DataSet& d = s.in.data;
  // One character is given up for the terminator: 32 bytes in the file become 31 in memory. The
  // same rule cuts the name from 9 to 8 and the format from 7 to 6.
  EXPECT_EQ(std::string(d.label), std::string(31, 'L'));
  EXPECT_EQ(std::string(d.var(1).name), "nnnnnnnn");
  EXPECT_EQ(std::string(d.var(1).format), "FFFFFF");
  EXPECT_EQ(std::string(d.var(1).value_label), "VVVVVVVV");
  char label[32];
  korex::get_variable_label(s.in, 1, label);
  EXPECT_EQ(std::string(label), std::string(31, 'T'));
  // The number 7 is dropped because the file has two variables, while the valid entry before it is
  // kept.
  EXPECT_EQ(d.sort_list, std::vector<int16_t>({2}));
}

// Reads only in order: the reader's path for devices and pipes.
class InOrderSource : public korex::ByteSource {
 public:
  explicit InOrderSource(const std::vector<uint8_t>& bytes) : bytes_(bytes.data(), bytes.size()) {}
  // Just the plain read is passed on. What else MemorySource can do stays hidden behind the
  // private member, which forces the reader onto its sequential path.
  size_t read(void* dest, size_t n) override { return bytes_.read(dest, n); }

 private:
  korex::MemorySource bytes_;
};

// Records of several pieces (read on several threads where the source can
// read at a position), their width not a multiple of the records' spacing
// in memory: every way of reading gives the same data, and a file that ends
// inside a later piece leaves memory empty.
TEST(DataFileLayout, ManyRecordsReadTheSameInPiecesAndInOrder) {
  Session a;
  korex::DataSet& d = a.in.data;
  const int x = a.add("x", korex::kTypeFloat), n = a.add("n", korex::kTypeInt), b = a.add("b", korex::kTypeByte);
  const int l = a.add("l", korex::kTypeLong), w = a.add("w", korex::kTypeDouble);
  const int t = a.add("t", korex::string_type(6));
  // The count is limited by what the session can hold. The assertion below then checks that enough
  // records are left: 3 * 262144 / 25 is 31457, so there must be more than that.
  const int kN = std::min(45001, d.max_observations() - 1);
  ASSERT_GT(kN, 3 * (1 << 18) / 25);  // more than three pieces
  ASSERT_EQ(d.set_observations(kN), 0);
  for (int i = 1; i <= kN; ++i) {
    // The values fit their types without rounding, so that a difference can come only from
    // reading: quarters are exact in a float, n stays within -15000 to 14999 and b within -100 to
    // 99.
    d.put_number(x, i, i % 97 == 0 ? kMissing : i * 0.25);
    d.put_number(n, i, i % 30000 - 15000);
    d.put_number(b, i, i % 200 - 100);
    d.put_number(l, i, i * 4099.0 - 1e8);
    d.put_number(w, i, 1.0 / i);
    // The largest string, 315007 for the last of 45001 observations, just fills the six bytes.
    d.put_string(t, i, std::to_string(i * 7));
  }
  const std::string before = snapshot(a);
  const std::vector<uint8_t> image = save_image(a);
  Session loaded;
  ASSERT_EQ(load_image(loaded, image), 0);
  // These two assertions check the setup: records of 25 bytes in the file, and room left over in
  // the records in memory.
  ASSERT_EQ(loaded.in.data.used_width(), 25);
  ASSERT_GT(loaded.in.data.record_room(), 0u);
  EXPECT_EQ(snapshot(loaded), before);
  EXPECT_EQ(save_image(loaded), image);
  {
    Session swapped;
    ASSERT_EQ(load_image(swapped, swap_byte_order(image)), 0);
    EXPECT_EQ(snapshot(swapped), before);
  }
  {
    Session in_order;
    InOrderSource src(image);
    ASSERT_EQ(korex::load_data_file(in_order.in, src, "t.dta", true), 0);
    EXPECT_EQ(snapshot(in_order), before);
  }
  // The cells start after the 44 fixed bytes and 60 bytes per variable.
  const size_t records = 44 + 60 * size_t(d.K);
  // The first cut falls 3 bytes into record 30001, well past the first piece of 262144 bytes; the
  // second loses just the last byte. Both must end like a short file, even though earlier pieces
  // were complete.
  for (size_t cut : {records + 25 * 30000 + 3, records + 25 * size_t(kN) - 1}) {
    SCOPED_TRACE(cut);
    Session s;
    std::vector<uint8_t> part(image.begin(), image.begin() + long(cut));
    EXPECT_EQ(load_image(s, part), 612);
    EXPECT_EQ(s.in.data.K, 0);
    EXPECT_EQ(s.in.data.N, 0);
  }
}

TEST(DataFileDamage, EveryTruncationFailsCleanlyOrEndsTheSetList) {
  Session a;
  fill_sample(a);
  std::vector<uint8_t> image = save_image(a);
  const int K = a.in.data.K;
  // For this sample the records start at 44 + 360 = 404 and the sets at 404 + 5 * 24 = 524.
  const size_t records = 44 + 60 * size_t(K), sets = records + size_t(kSampleN) * size_t(a.in.data.used_width());
  const size_t second_set = sets + 12 + 10 * 3;  // only "yesno" (3 entries) is written
  ASSERT_EQ(image.size(), second_set);
  // One session serves all the lengths, so a failing read must also clear what a shorter but
  // accepted file left in it.
  Session s;  // every read that passes the header empties memory first
  for (size_t n = 0; n < image.size(); ++n) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> part(image.begin(), image.begin() + long(n));
    int rc = load_image(s, part);
    // Below 42 bytes there is no full header, so the file is not recognised. Up to byte 524
    // something required is cut off. From 524 to 535 the data is complete and a partial set head
    // counts as the end of the list. From 536 the head promises three entries that are not all
    // there.
    int expected = n < 42 ? 610 : n < sets ? 612 : n < sets + 12 ? 0 : 612;
    ASSERT_EQ(rc, expected);
    if (rc == 0) {
      ASSERT_EQ(s.in.data.N, kSampleN);
      ASSERT_EQ(value_label_sets(s), "");
    } else if (n >= 42) {
      ASSERT_EQ(s.in.data.K, 0);
      ASSERT_EQ(s.in.data.N, 0);
    }
  }
}

// --- writing -----------------------------------------------------------------------

// Accepts `room` bytes, then fails every write; counts the writes tried
// after the first failure.
class FillingSink : public korex::ByteSink {
 public:
  explicit FillingSink(size_t room) : room_(room) {}
  // A write is accepted whole or refused whole, so room_ cannot go below zero, which an unsigned
  // value would turn into a huge one.
  bool write(const void*, size_t n) override {
    if (failed_) ++writes_after_failure;
    if (n > room_) {
      failed_ = true;
      // Without this a later, smaller write could still fit and succeed, although the sink is
      // meant to be full.
      room_ = 0;
      return false;
    }
    room_ -= n;
    return true;
  }
  int writes_after_failure = 0;

 private:
  size_t room_;
  bool failed_ = false;
};

TEST(DataFileWriting, AFailedWriteStopsTheSaveWithDiskFull) {
  Session s;
  fill_sample(s);
  // Enough records to need several blocks.
  ASSERT_EQ(s.in.data.set_observations(3000), 0);
  const size_t total = save_image(s).size();
  // The limits fall in different sections: nothing at all, one byte short of the 42-byte header,
  // inside the variable descriptions, in the middle of the records and one byte before the end.
  for (size_t room : {size_t(0), size_t(41), size_t(300), total / 2, total - 1}) {
    SCOPED_TRACE(room);
    FillingSink sink(room);
    EXPECT_EQ(korex::store_data_file(s.in, sink, true), 699);
    // After the first refusal the writer must stop and not offer the remaining blocks.
    EXPECT_EQ(sink.writes_after_failure, 0);
  }
  // Room for exactly the whole file must do, which shows that the failure at total - 1 came from
  // the one missing byte.
  FillingSink enough(total);
  EXPECT_EQ(korex::store_data_file(s.in, enough, true), 0);
}

// --- describe using ------------------------------------------------------------------

TEST(DescribeUsing, ListsWhatDescribeShowsAfterUse) {
  Session a;
  fill_sample(a);
  std::vector<uint8_t> image = save_image(a);
  Session s;
  korex::MemorySource src(image.data(), image.size());
  ASSERT_EQ(korex::describe_data_file(s.in, src, "t.dta", false, true), 0);
  std::string expected =
      "Contains data                              Sample data for the file tests\n"
      "  Obs:     5  \n"
      " Vars:     6 \n"
      "Width:    24 \n"
      "  1. x            float  %9.2f             Height in metres\n"
      "  2. n            int    %8.0g    yesno    \n"
      "  3. b            byte   %8.0g             \n"
      "  4. l            long   %10.0g            \n"
      "  5. weight       double %10.0g            \n"
      "  6. town         str5   %9s               Town of birth (31 characters..)\n"
      "Sorted by:  l  x  \n";
  EXPECT_EQ(s.take_output(), expected);
  EXPECT_EQ(s.in.result_table[1], 5);
  EXPECT_EQ(s.in.result_table[2], 6);
  // The sum of the cell widths in the file: 4 + 2 + 1 + 4 + 8 + 5.
  EXPECT_EQ(s.in.result_table[3], 24);
  EXPECT_EQ(s.in.result_table[4], kMissing);
  EXPECT_EQ(s.in.data.K, 0);  // memory untouched

  // The same variable lines after use.
  ASSERT_EQ(load_image(s, image), 0);
  // Discards the data label printed by the load, so that what follows comes from describe alone.
  s.take_output();
  ASSERT_EQ(s.run("describe"), 0);
  std::string shown = s.take_output();
  // Only the variable lines are compared, from the first one up to the sort line; the heading is
  // left out of the comparison.
  size_t from = expected.find("  1."), to = expected.find("Sorted");
  EXPECT_NE(shown.find(expected.substr(from, to - from)), std::string::npos) << shown;
}

TEST(DescribeUsing, DamagedFilesAreReported) {
  // 400 variables with no observations make a complete file, so the limit alone stops the listing.
  // The other file has its names from byte 45 to 71, so a cut at 60 falls inside the second name.
  std::vector<uint8_t> many = floats_file(400, 0), cut = floats_file(3, 1);
  cut.resize(60);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int rc;
    // Only the end of the output is fixed, which shows that the variable count is printed before
    // the error message.
    const char* tail;
  } cases[] = {
      {"not a data file", {'h', 'e', 'l', 'l', 'o'}, 610, "file t.dta not Korex format\n"},
      {"400 variables", many, 1000, " Vars:   400 \nsystem limit exceeded - see manual\n"},
      {"ends in the names", cut, 612, " Vars:     3 \nunexpected end of file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    korex::MemorySource src(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(korex::describe_data_file(s.in, src, "t.dta", false, false), c.rc);
    std::string out = s.take_output();
    // Needed before the subtraction below: with shorter output the unsigned difference would wrap
    // round and substr would throw.
    ASSERT_GE(out.size(), std::strlen(c.tail));
    EXPECT_EQ(out.substr(out.size() - std::strlen(c.tail)), c.tail);
  }
}

TEST(Describe, CrossproductDataAndInterruptedListings) {
  Session s;
  s.add("a", korex::kTypeDouble);
  s.add("b", korex::kTypeDouble);
  // Crossproduct data changes the heading: it has its own first line, no observation count, and
  // the data label beside the number of variables.
  s.in.data.kind = korex::DataKind::kCrossproduct;
  std::strcpy(s.in.data.label, "moments");
  ASSERT_EQ(s.run("describe"), 0);
  EXPECT_EQ(s.take_output(),
            "Contains crossproduct (xp)\n"
            " Vars:     2 (max=    99)                  moments\n"
            "  1. a            double %10.0g            \n"
            "  2. b            double %10.0g            \n");
  // An interrupt stops the variable lines with return code 1.
  s.in.console.interrupted = [] { return true; };
  EXPECT_EQ(s.run("describe a b"), 1);
  EXPECT_EQ(s.take_output(), "  1. a            double %10.0g            \n");
}

}  // namespace
}  // namespace korex_test
