// The drawing layer: the records it writes and when, the screen transform,
// the line stepping, nice axis values and the adapters' frame buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korex/graph/graph.h"
#include "korex/graph/sixel.h"
#include "tests/korex-graph/graph_roundtrip.h"

namespace {

using korex::Picture;

std::vector<int> bytes_of(const korex::GraphFileSink& sink) {
  const auto& b = sink.writer.bytes();
  return std::vector<int>(b.begin(), b.end());
}

std::vector<int> after_start(const korex::GraphFileSink& sink) {
  std::vector<int> all = bytes_of(sink);
  return std::vector<int>(all.begin() + 11, all.end());  // header, frame and pen-1 record
}

TEST(DrawingRecords, BeginWritesHeaderFrameAndPenOne) {
  korex::GraphFileSink file;
  Picture p(&file, nullptr);
  p.begin(23063, 32000);
  EXPECT_EQ(bytes_of(file), (std::vector<int>{0x81, 0x84, 0x01, 0x02, 0x00, 0x17, 0x5A, 0x00, 0x7D, 0x70, 0x01}));
  // The begin size is R*200/5000 by C*96/6937: asking for it writes nothing.
  EXPECT_EQ(p.char_height(), 922);
  EXPECT_EQ(p.char_width(), 442);
  p.text_size(922, 442);
  p.end();
  EXPECT_EQ(after_start(file), (std::vector<int>{0x0F}));
}

TEST(DrawingRecords, TextCarriesItsTerminator) {
  korex::GraphFileSink file;
  Picture p(&file, nullptr);
  p.begin(100, 200);
  p.text("abc", 0x0102, 0x0304, 0, 1);
  EXPECT_EQ(after_start(file), (std::vector<int>{0x40, 0x02, 0x01, 0x04, 0x03, 0, 1, 4, 'a', 'b', 'c', 0}));
}

TEST(DrawingRecords, PenConditions) {
  korex::GraphFileSink file;
  Picture p(&file, nullptr);
  p.begin(100, 200);
  p.set_pen(1);                  // the current pen: nothing
  p.sized_symbol(1, 2, 0, 3);    // size 0: nothing
  p.set_pen(0);
  p.line(1, 2, 3, 4, 1);         // pen 0 draws no lines, symbols or text
  p.symbol(1, 2, 3);
  p.sized_symbol(1, 2, 5, 3);
  p.text("x", 1, 2, 0, 0);
  p.shaded_box(1, 2, 3, 4, 2);   // but boxes, pies and windows
  p.pie_slice(1, 2, 3, 4, 5, 1);
  p.window(0, 0, 50, 100, 0, 1);
  p.set_pen(1);                  // the window made pen 1 current without a record
  p.symbol(7, 8, 2);
  EXPECT_EQ(after_start(file),
            (std::vector<int>{0x70, 0, 0x60, 1, 0, 2, 0, 3, 0, 4, 0, 2, 0x68, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 1, 0x10, 0,
                              0, 0, 0, 50, 0, 100, 0, 0, 1, 0x22, 7, 0, 8, 0}));
}

TEST(DrawingRecords, ScreenDoesNotChangeTheFile) {
  auto draw = [](korex::DrawingSink* screen) {
    korex::GraphFileSink file;
    Picture p(&file, screen);
    p.begin(23063, 32000);
    p.set_pen(3);
    p.line(0, 0, 23063, 32000, 2);
    p.text("--more-- 0123", 5000, 100, 1, 0);
    p.shaded_box(100, 100, 9000, 9000, 3);
    p.pie_slice(10000, 10000, 3000, 0, 8192, 1);
    p.end();
    return bytes_of(file);
  };
  korex::FrameBuffer frame;
  frame.reset(korex::adapter_for(8));
  int pens[10] = {0, 15, 14, 13, 12, 11, 10, 9, 8, 7};
  korex::ScreenSink screen(frame, pens);
  EXPECT_EQ(draw(nullptr), draw(&screen));
}

TEST(ScreenTransform, MapsTheFrameOntoThePixels) {
  struct Case {
    int extent, lo, hi, largest, v, pixel;
  } cases[] = {
      {32000, 0, 32000, 639, 0, 0},       {32000, 0, 32000, 639, 32000, 639},
      {32000, 0, 32000, 639, 16000, 319}, {23063, 0, 23063, 199, 23063, 199},
      {23063, 0, 23063, 479, 11531, 240}, {32000, 16000, 32000, 719, 32000, 719},
      {32000, 16000, 32000, 719, 0, 360}, {23063, 0, 23063, 347, -23063, -347},
  };
  for (const Case& c : cases) {
    korex::AxisTransform t = korex::make_axis_transform(c.extent, c.lo, c.hi, c.largest);
    EXPECT_EQ(t.map(c.v), c.pixel) << c.extent << " " << c.lo << " " << c.hi << " " << c.v;
  }
  // 15 fraction bits: the scale of the whole 640-pixel row.
  EXPECT_EQ(korex::make_axis_transform(32000, 0, 32000, 639).scale, 654);
  EXPECT_EQ(korex::make_axis_transform(32000, 0, 32000, 639).offset, 16384);
}

int lit(const korex::FrameBuffer& f) {
  int n = 0;
  for (auto p : f.pixels) n += p != 0;
  return n;
}

TEST(LineStepping, StepOnlyOnTwoHundredRowScreens) {
  korex::FrameBuffer cga;
  cga.reset(korex::adapter_for(2));
  cga.line(10, 5, 19, 5, 1, 2);  // a span of 10 pixels, every other one
  EXPECT_EQ(lit(cga), 5);
  EXPECT_EQ(cga.at(10, 5), 1);
  EXPECT_EQ(cga.at(11, 5), 0);
  cga.reset(korex::adapter_for(2));
  cga.line(0, 0, 30, 10, 1, 3);  // along the longer axis: 31 steps, every third
  EXPECT_EQ(lit(cga), 11);
  korex::FrameBuffer vga;
  vga.reset(korex::adapter_for(8));
  vga.line(10, 5, 19, 5, 1, 2);
  EXPECT_EQ(lit(vga), 10);
  vga.reset(korex::adapter_for(8));
  vga.line(0, 0, 3, 9, 1, 1);  // both ends, the other coordinate rounded
  EXPECT_EQ(vga.at(0, 0), 1);
  EXPECT_EQ(vga.at(3, 9), 1);
  EXPECT_EQ(vga.at(1, 3), 1);
  EXPECT_EQ(lit(vga), 10);
  vga.line(-50, -5, 700, 500, 1, 1);  // outside the screen: skipped, no crash
}

TEST(Adapters, TableOfSizes) {
  struct Case {
    int code, columns, rows, colours;
  } cases[] = {{1, 0, 0, 0},     {2, 640, 200, 2},  {3, 640, 200, 2},  {4, 640, 200, 16}, {5, 640, 350, 2},
               {6, 640, 350, 16}, {7, 720, 348, 2}, {8, 640, 480, 16}, {9, 640, 350, 2},  {0, 640, 200, 2}};
  for (const Case& c : cases) {
    const korex::Adapter& a = korex::adapter_for(c.code);
    EXPECT_EQ(a.columns, c.columns) << c.code;
    EXPECT_EQ(a.rows, c.rows) << c.code;
    EXPECT_EQ(a.colours, c.colours) << c.code;
  }
}

TEST(NiceValues, ChoosesFewestWastedUnits) {
  struct Case {
    double min, max;
    std::vector<double> values;
  } cases[] = {
      {0, 100, {0, 50, 100}},
      {1.2, 7.9, {0, 2, 4, 6, 8}},
      {2, 4, {2, 2.5, 3, 3.5, 4}},
      {0, 23, {0, 10, 20, 30}},
      {-1, 1, {-1, -.5, 0, .5, 1}},
  };
  for (const Case& c : cases) {
    std::vector<double> got = korex::nice_values(c.min, c.max, 5);
    ASSERT_EQ(got.size(), c.values.size()) << c.min << " " << c.max;
    for (size_t k = 0; k < got.size(); ++k) EXPECT_DOUBLE_EQ(got[k], c.values[k]) << c.min << " " << c.max;
  }
  // Extreme ranges give values, not a crash.
  EXPECT_FALSE(korex::nice_values(-1e300, 1e300, 5).empty());
  EXPECT_FALSE(korex::nice_values(1e-300, 2e-300, 5).empty());
}

TEST(TextSpacing, DependsOnTheCharacterSize) {
  // b = extent / size: 194 from 1600 up, 55 to 30, else 200 - 4331 / b;
  // then 72/100 across and 90/100 upward.
  EXPECT_EQ(korex::korex_text_spacing(32000, 10, false), 194 * 72 / 100);
  EXPECT_EQ(korex::korex_text_spacing(32000, 2000, false), 55 * 72 / 100);
  EXPECT_EQ(korex::korex_text_spacing(23063, 200, true), (200 - 4331 / 115) * 90 / 100);
  EXPECT_EQ(korex::korex_text_spacing(32000, 442, false), (200 - 4331 / 72) * 72 / 100);
}

TEST(Sixel, EveryPixelInItsColour) {
  korex::FrameBuffer f;
  f.reset(korex::adapter_for(8));
  f.line(0, 0, 639, 479, 12, 1);
  std::string out;
  korex::encode_sixel(f, out);
  EXPECT_EQ(out.substr(0, 8), "\x1bP0;1;0q");
  EXPECT_NE(out.find("\"1;1;640;480"), std::string::npos);
  EXPECT_NE(out.find("#12;2;100;33;33"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 2), "\x1b\\");
  // 80 bands of six rows, each ended by a graphics new line.
  size_t bands = 0;
  for (char c : out) bands += c == '-';
  EXPECT_EQ(bands, 80u);
}

}  // namespace
