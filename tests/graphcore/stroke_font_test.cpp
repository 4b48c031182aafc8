#include <string>
#include <vector>

#include "graphcore/stroke_font.h"
#include <gtest/gtest.h>

namespace {

using namespace graphcore;

std::vector<int> glyph_bytes(int code) {
  GlyphData g = glyph_data(code);
  std::vector<int> out = {g.width};
  for (int i = 0; i < 2 * g.pair_count; ++i) out.push_back(g.pairs[i]);
  return out;
}

TEST(StrokeFont, TableShapeAndTheFixedRows) {
  EXPECT_EQ(kStrokeFontIndex[0], 0);
  EXPECT_EQ(kStrokeFontIndex[kStrokeFontGlyphs], kStrokeFontBytes);
  struct Case { int code; std::vector<int> bytes; } cases[] = {
      {' ', {255}},
      {'.', {56, 16, 184, 40, 184, 40, 200, 16, 200, 16, 184}},
      {'A', {255, 0, 200, 128, 0, 255, 200, 255, 255, 32, 152, 224, 152}},
      {'o', {224, 0, 152, 0, 96, 8, 80, 32, 56, 72, 48, 160, 48, 192, 56, 216, 80, 224, 96,
             224, 152, 216, 176, 192, 192, 160, 200, 72, 200, 32, 192, 8, 176, 0, 152}},
      {'|', {0, 0, 0, 0, 200}},
      {'1', {255, 64, 72, 160, 0, 160, 200, 255, 255, 64, 200, 224, 200}},
  };
  for (const Case& c : cases) EXPECT_EQ(glyph_bytes(c.code), c.bytes) << char(c.code);
  // Codes without a glyph draw as the blank.
  for (int code : {0, 31, 131, 200, 255}) EXPECT_EQ(glyph_bytes(code), glyph_bytes(' ')) << code;
}

// Every glyph of 33-130 has strokes, every stroke stays in the cell, and the
// letters sit on the base line with ascenders, x-height and descenders where
// the cell puts them.
TEST(StrokeFont, EveryGlyphStaysInsideItsCell) {
  for (int code = 33; code <= 130; ++code) {
    GlyphData g = glyph_data(code);
    ASSERT_EQ(kStrokeFontIndex[code - 31] - kStrokeFontIndex[code - 32], 1 + 2 * g.pair_count) << code;
    int strokes = 0, run = 0, top = 255, bottom = 0, right = 0;
    for (int i = 0; i < g.pair_count; ++i) {
      int x = g.pairs[2 * i], y = g.pairs[2 * i + 1];
      if (x == kPenUpMark && y == kPenUpMark) {
        EXPECT_GE(run, 2) << "a lone point in glyph " << code;
        run = 0;
        continue;
      }
      if (++run == 2) ++strokes;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      right = std::max(right, x);
    }
    EXPECT_GE(run, 2) << "glyph " << code << " ends with a lone point";
    EXPECT_GE(strokes, 1) << code;
    EXPECT_LE(right, 255) << code;
    if (code >= 'A' && code <= 'Z') {
      EXPECT_EQ(top, 0) << char(code);
      EXPECT_GE(bottom, 200) << char(code);
    }
    if (std::string_view("acemnorsuvwxz").find(char(code)) != std::string_view::npos) {
      EXPECT_EQ(top, 48) << char(code);
      EXPECT_EQ(bottom, 200) << char(code);
    }
    if (std::string_view("gjpqy").find(char(code)) != std::string_view::npos) {
      EXPECT_GE(bottom, 232) << char(code);
    }
  }
}

TEST(StrokeFont, ExtraSpacing) {
  struct Case { int rows, columns, h, w; bool vertical; int extra; } cases[] = {
      {10000, 0, 200, 0, true, 114},       // n = 50
      {0, 44 * 100, 0, 100, false, 59},    // C div w = 44: n = 32, e = 65
      {100000, 0, 10, 0, true, 194},       // n >= 1600
      {3000, 0, 100, 0, true, 55},         // n <= 30
      {1000, 0, 0, 0, true, 194},          // a zero size does not divide
      {0, 1000, 0, 0, false, 175},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extra_spacing({c.rows, c.columns, c.h, c.w}, c.vertical), c.extra) << c.rows << " " << c.h;
  }
}

TEST(StrokeFont, GlyphPlacementAndAdvance) {
  TextMetrics m{10000, 10000, 255, 510};  // h = 255 rows, w = 510 columns
  int extra = extra_spacing(m, false);
  std::vector<GlyphPoint> points;
  int advance = glyph_points('A', false, m, points);
  EXPECT_EQ(advance, (255 + extra) * 2);
  ASSERT_EQ(points.size(), 5u);
  // Base = 200 rows: the foot of "A" is on the base line.
  EXPECT_EQ(points[0].row, 0);
  EXPECT_EQ(points[0].column, 0);
  EXPECT_FALSE(points[0].pen_down);
  EXPECT_EQ(points[1].row, -200);
  EXPECT_EQ(points[1].column, 256);
  EXPECT_TRUE(points[1].pen_down);
  EXPECT_FALSE(points[3].pen_down);  // after the pen lift
  // Vertical: x goes up the page, y across.
  advance = glyph_points('A', true, m, points);
  int base = 400;  // rs(200, 510, 255)
  EXPECT_EQ(points[1].row, -128);
  EXPECT_EQ(points[1].column, 0 - base);
  EXPECT_EQ(points[0].column, 400 - base);
  EXPECT_EQ(advance, 255 + extra_spacing(m, true));
  // "|" advances by the spacing alone; a character 200 as the blank.
  EXPECT_EQ(glyph_points('|', false, m, points), extra * 2);
  EXPECT_EQ(glyph_points(200, false, m, points), (255 + extra) * 2);
  EXPECT_TRUE(points.empty());
  // The word mark is set tight.
  EXPECT_EQ(glyph_points(127, false, m, points), 255 * 2);
  EXPECT_EQ(text_width(kWordMarkText, false, m),
            2 * (glyph_data(127).width + glyph_data(128).width + glyph_data(129).width +
                 glyph_data(130).width));
}

struct Strokes : StrokeSink {
  std::vector<std::vector<int>> lines;
  int stop_after = -1;
  void line(int r1, int c1, int r2, int c2) override { lines.push_back({r1, c1, r2, c2}); }
  bool stop_requested() override { return stop_after >= 0 && static_cast<int>(lines.size()) >= stop_after; }
};

TEST(StrokeFont, AlignmentShiftsTheStart) {
  TextMetrics m{10000, 10000, 255, 255};
  int width = text_width("AA", false, m);
  struct Case { int alignment; int direction; int first_r1, first_c1; } cases[] = {
      {-1, 0, 1000, 2000},
      {0, 0, 1000, 2000 - width / 2},
      {1, 0, 1000, 2000 - width},
      {77, 0, 1000, 2000 - width},
      {-1, 1, 1000, 2000},
      {0, 1, 1000 + text_width("AA", true, m) / 2, 2000 + 200 - 200},
      {1, 1, 1000 + text_width("AA", true, m), 2000},
  };
  for (const Case& c : cases) {
    Strokes s;
    draw_text(s, 1000, 2000, c.direction, c.alignment, "AA", m);
    ASSERT_EQ(s.lines.size(), 6u) << c.alignment;
    if (c.direction == 0) {
      EXPECT_EQ(s.lines[0], (std::vector<int>{c.first_r1, c.first_c1, c.first_r1 - 200, c.first_c1 + 128}))
          << c.alignment;
      // The second letter starts one advance on.
      EXPECT_EQ(s.lines[3][1] - s.lines[0][1], 255 + extra_spacing(m, false));
    } else {
      // Vertical text: the foot of "A" lies at column offset 0, the strokes
      // run up the page.
      EXPECT_EQ(s.lines[0][0], c.first_r1) << c.alignment;
      EXPECT_EQ(s.lines[0][1], 2000) << c.alignment;
      EXPECT_EQ(s.lines[3][0] - s.lines[0][0], -(255 + extra_spacing(m, true)));
    }
  }
  Strokes blank;
  draw_text(blank, 0, 0, 0, 0, "   ", m);
  EXPECT_TRUE(blank.lines.empty());
  Strokes stopped;
  stopped.stop_after = 1;
  draw_text(stopped, 0, 0, 0, -1, "AAAA", m);
  EXPECT_EQ(stopped.lines.size(), 3u);  // the first letter, then the stop
}

// Renders every glyph through draw_text, one frame unit per cell unit, and
// checks each stroke's ends lie in the cell: columns 0-255 from the start,
// rows from the cell top (200 above the base line) to its bottom (55 below).
TEST(StrokeFont, RenderedGlyphsStayInTheirCells) {
  TextMetrics m{10000, 10000, 255, 255};
  for (int code = 33; code <= 130; ++code) {
    Strokes s;
    char ch = static_cast<char>(code);
    draw_text(s, 1000, 2000, 0, -1, std::string_view(&ch, 1), m);
    EXPECT_FALSE(s.lines.empty()) << code;
    for (const std::vector<int>& l : s.lines) {
      for (int end = 0; end < 2; ++end) {
        int r = l[2 * end] - 1000, c = l[2 * end + 1] - 2000;
        EXPECT_TRUE(r >= -200 && r <= 55 && c >= 0 && c <= 255) << code << " at " << r << "," << c;
      }
    }
  }
}

TEST(CharacterSize, DefaultAndTextSizeRecords) {
  CharacterSize d = default_character_size(23063, 32000);
  EXPECT_EQ(d.height, 923);  // rs(23063, 200, 5000)
  EXPECT_EQ(d.width, 443);   // rs(32000, 96, 6937)
  struct Case { CharacterSize current; int h, w, percent; int out_h, out_w; } cases[] = {
      {{100, 80}, 100, 80, 150, 100, 80},  // the same size stays, whatever the percentage
      {{100, 80}, 200, 160, 104, 200, 160},
      {{100, 80}, 200, 160, 105, 220, 176},
      {{100, 80}, 200, 160, 0, 20, 16},    // at least one step of ten
      {{100, 80}, 200, 160, 100, 200, 160},
  };
  for (const Case& c : cases) {
    CharacterSize s = apply_text_size(c.current, c.h, c.w, c.percent);
    EXPECT_EQ(s.height, c.out_h) << c.percent;
    EXPECT_EQ(s.width, c.out_w) << c.percent;
  }
}

}  // namespace
