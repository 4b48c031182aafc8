// Printer byte streams: line heads in every count format, run-length
// compression, escape doubling, and the bit order of column and row mode.
#include <gtest/gtest.h>

#include <string>

#include "rastik/band_encoder.h"
#include "rastik/count_format.h"
#include "rastik/page_bitmap.h"

namespace rastik {
namespace {

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += char(b);
  return s;
}

// Pieces of an expected stream, joined.
std::string cat(std::initializer_list<std::string> pieces) {
  std::string s;
  for (const std::string& p : pieces) s.append(p);
  return s;
}

PrinterControl control(std::initializer_list<int> scheme) {
  PrinterControl c;
  size_t i = 0;
  for (int b : scheme)
    if (i < sizeof c.scheme) c.scheme[i++] = uint8_t(b);
  return c;
}

PageBitmap page_for(const PrinterControl& c, int rows, int cols) {
  PageBitmap page;
  int64_t missing = 0;
  EXPECT_EQ(prepare_bitmap(page_geometry(rows, cols, false, c.scheme), 0, page, &missing), 0);
  return page;
}

TEST(BandEncoder, LineHeadsInEveryCountFormat) {
  struct Case { std::initializer_list<int> scheme; std::string lprefix; int count; std::string want; };
  const Case cases[] = {
      {{1, 0, 0, 0, 4}, "G", 960, "G0960"},
      {{1, 0, 0, 0, 0}, "G", 960, "G960"},
      {{1, 0, 0, 1, 2}, "\x1b*", 1000, bytes({0x1b, '*', 0xE8, 0x03})},
      {{1, 0, 0, 1, 1}, "\x1b*", 1000, bytes({0x1b, '*', 0xE8})},
      {{1, 0, 0, 2, 1}, "\x1b*", 1000, "\x1b*"},
      {{1, 0, 0, 7, 1}, "L", 5, "L"},
      {{0, 0, 0, 3, 0}, "\x1b*b%dW", 300, "\x1b*b300W"},
      {{0, 0, 0, 3, 0}, "[%05x]", 255, "[000ff]"},
  };
  for (const Case& t : cases) {
    PrinterControl c = control(t.scheme);
    c.lprefix = t.lprefix;
    OutputWriter out;
    out.attach_memory(1024);
    BandEncoder encoder(c, out);
    encoder.line_head(t.count);
    out.flush();
    EXPECT_EQ(out.memory(), t.want) << t.lprefix << " " << t.count;
  }
}

TEST(BandEncoder, RunLengthCompressionAndDoubling) {
  // dupesc a, b, c: a run of 4 or more goes out as b, c, count, byte.
  struct Case { int run; std::string want; };
  const Case cases[] = {
      {1, "v"}, {3, "vvv"}, {4, bytes({'b', 'c', 4, 'v'})}, {6, bytes({'b', 'c', 6, 'v'})},
      {255, bytes({'b', 'c', 255, 'v'})}, {256, bytes({'b', 'c', 255, 'v', 'v'})},
      {260, bytes({'b', 'c', 255, 'v', 'b', 'c', 5, 'v'})},
  };
  for (const Case& t : cases) {
    PrinterControl c = control({1, 0, 0, 2, 0});
    c.has_dupesc = true;
    c.dupesc = std::string("abc");
    c.lpostfix = std::string("|");
    OutputWriter out;
    out.attach_memory(16);
    BandEncoder encoder(c, out);
    for (int i = 0; i < t.run; ++i) encoder.data_byte('v');
    encoder.data_byte('w');
    encoder.line_end();
    out.flush();
    EXPECT_EQ(out.memory(), cat({t.want, "w|"})) << t.run;
  }
  // Count format 2 with a width doubles data bytes equal to lprefix's first.
  PrinterControl c = control({1, 0, 0, 2, 1, 0, 0, 0, 0, 0});
  c.lprefix = std::string("\x1b");
  OutputWriter out;
  out.attach_memory(16);
  BandEncoder encoder(c, out);
  encoder.data_byte(0x1b);
  encoder.data_byte(0x1c);
  out.flush();
  EXPECT_EQ(out.memory(), "\x1b\x1b\x1c");
  // The added value is applied before the comparison and wraps at 256.
  PrinterControl added = control({1, 0, 0, 0, 0, 0, 0, 0, 0, 250});
  OutputWriter out2;
  out2.attach_memory(16);
  BandEncoder e2(added, out2);
  e2.data_byte(10);
  out2.flush();
  EXPECT_EQ(out2.memory(), bytes({4}));
}

TEST(BandEncoder, ColumnModeBands) {
  // 8 dots per byte, one byte per column, binary count of two bytes.
  PrinterControl c = control({1, 0, 0, 1, 2, 1, 8});
  c.prefix = std::string("P");
  c.postfix = std::string("Q");
  c.lprefix = std::string("L");
  c.lpostfix = std::string("E");
  PageBitmap page = page_for(c, 20, 10);
  page.set_dot(0, 0);
  page.set_dot(7, 0);
  page.set_dot(3, 4);
  // Rows 8-15 are empty; row 16 holds a dot in the last column.
  page.set_dot(16, 9);
  OutputWriter out;
  out.attach_memory(64);
  BandEncoder encoder(c, out);
  ASSERT_EQ(encoder.print_strip(page, 20), 0);
  out.flush();
  const std::string want = cat({"P", bytes({'L', 5, 0, 0x81, 0, 0, 0, 0x08}), "EQ", "PQ", "P",
                                bytes({'L', 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), "EQ"});
  EXPECT_EQ(out.memory(), want);

  // Reversed order: the first dot in the high bit.
  c.scheme[1] = 1;
  OutputWriter rev;
  rev.attach_memory(64);
  BandEncoder r(c, rev);
  r.print_strip(page, 8);
  rev.flush();
  EXPECT_EQ(rev.memory(), cat({"P", bytes({'L', 5, 0, 0x81, 0, 0, 0, 0x10}), "EQ"}));

  // Three bytes of 8 dots per column (24 pins).
  PrinterControl c24 = control({1, 1, 0, 1, 2, 3, 8});
  PageBitmap tall = page_for(c24, 24, 4);
  tall.set_dot(0, 1);
  tall.set_dot(23, 1);
  tall.set_dot(9, 0);
  OutputWriter o24;
  o24.attach_memory(64);
  BandEncoder e24(c24, o24);
  e24.print_strip(tall, 24);
  o24.flush();
  EXPECT_EQ(o24.memory(), bytes({2, 0, 0, 0x40, 0, 0x80, 0, 1}));
}

TEST(BandEncoder, RowModeBands) {
  // Row mode, bands of 4 rows, 8 dots per byte, leftmost dot high.
  PrinterControl c = control({0, 0, 4, 0, 0, 1, 8});
  c.lprefix = std::string("<");
  c.lpostfix = std::string(">");
  PageBitmap page = page_for(c, 6, 20);
  page.set_dot(0, 0);
  page.set_dot(0, 9);
  page.set_dot(2, 19);
  OutputWriter out;
  out.attach_memory(64);
  BandEncoder encoder(c, out);
  encoder.print_strip(page, 6);
  out.flush();
  // Band 1: rows 0-3; band 2 at row 4 sends rows 4, 5 and the empty row 6
  // past the end; an empty row still has its head with count 0.
  const std::string want =
      cat({"<2", bytes({0x80, 0x40}), ">", "<0>", "<3", bytes({0, 0, 0x10}), ">", "<0>", "<0><0><0>"});
  EXPECT_EQ(out.memory(), want);
}

TEST(CountFormat, OnlyOneIntegerFieldIsAccepted) {
  struct Case { const char* text; bool safe; };
  const Case cases[] = {
      {"\x1b&l%dX", true}, {"%05d", true}, {"%-3i|%%", true}, {"%ld", true}, {"no field", true},
      {"%x%X", false},     {"%s", false},  {"%n", false},     {"%*d", false}, {"%f", false},
      {"%d%d", false},     {"%", false},   {"%1000d", false}, {"%.*d", false}, {"%p", false},
  };
  for (const Case& t : cases) {
    std::string s = t.text;
    EXPECT_EQ(is_safe_count_format(reinterpret_cast<const uint8_t*>(s.data()), s.size()), t.safe)
        << t.text;
  }
  std::string f = "n=%03d%%";
  EXPECT_EQ(format_count(reinterpret_cast<const uint8_t*>(f.data()), f.size(), 7, 255), "n=007%");
  // A text without a closing zero ends at its length; one with a zero ends there.
  std::string z = cat({"%d", std::string(1, '\0'), "%s"});
  EXPECT_EQ(format_count(reinterpret_cast<const uint8_t*>(z.data()), z.size(), 42, 255), "42");
  EXPECT_TRUE(is_safe_count_format(reinterpret_cast<const uint8_t*>(z.data()), z.size()));
  // The result is cut to the limit.
  std::string w = "%999d";
  EXPECT_EQ(format_count(reinterpret_cast<const uint8_t*>(w.data()), w.size(), 1, 39).size(), 39u);
}

}  // namespace
}  // namespace rastik
