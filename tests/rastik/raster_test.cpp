// Dots drawn by the rasterizer primitives, compared with straightforward
// reference drawings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "rastik/page_bitmap.h"
#include "rastik/raster.h"

namespace rastik {
namespace {

using Dots = std::set<std::pair<int, int>>;

uint8_t kScheme[10] = {1, 0, 0, 1, 2, 1, 8, 0, 0, 0};

PageBitmap page_of(int rows, int cols, bool rotate = false) {
  uint8_t scheme[10];
  std::copy(kScheme, kScheme + 10, scheme);
  scheme[7] = rotate ? 1 : 0;
  PageGeometry g = page_geometry(rows, cols, false, scheme);
  PageBitmap page;
  int64_t missing = 0;
  EXPECT_EQ(prepare_bitmap(g, 0, page, &missing), 0);
  return page;
}

Dots dots_of(const PageBitmap& page) {
  Dots d;
  for (int r = 0; r < page.strip_rows; ++r)
    for (int c = 0; c < page.geo.cols; ++c)
      if (page.dot(r, c)) d.insert({r, c});
  return d;
}

// The line as the plain algorithm draws it, every point visited.
void reference_line(int r1, int c1, int r2, int c2, std::vector<std::pair<long, long>>& pts) {
  long dr = r2 - r1, dc = c2 - c1;
  bool rows_major = std::labs(dr) > std::labs(dc);
  long M = rows_major ? std::labs(dr) : std::labs(dc);
  long m = rows_major ? std::labs(dc) : std::labs(dr);
  long a = rows_major ? r1 : c1, b = rows_major ? c1 : r1;
  long sa = (rows_major ? dr : dc) > 0 ? 1 : -1, sb = (rows_major ? dc : dr) > 0 ? 1 : -1;
  long e = 2 * m - M;
  for (long k = 0; k <= M; ++k) {
    pts.push_back(rows_major ? std::make_pair(a, b) : std::make_pair(b, a));
    if (e >= 0) {
      b += sb;
      e += 2 * m - 2 * M;
    } else {
      e += 2 * m;
    }
    a += sa;
  }
}

TEST(Raster, LinesMatchThePlainAlgorithmAlsoWhenMostlyOffThePage) {
  struct Case { int r1, c1, r2, c2; };
  std::vector<Case> cases = {
      {0, 0, 10, 3},      {10, 3, 0, 0},       {5, 5, 5, 5},      {2, 1, 9, 40},
      {-500, -7, 60, 33}, {45, -900, 3, 1200}, {-3000, 20, 4000, 25},
      {30, 30, -20000, 50}, {0, 0, 49, 49},    {49, 0, 0, 49},
      // Long lines that only cross the page: the walk starts mid-way.
      {-200000, 17, 180000, 40}, {45, -150000, 3, 160000}, {-120000, -90000, 130000, 100000},
  };
  std::srand(7);
  for (int i = 0; i < 300; ++i)
    cases.push_back({std::rand() % 400 - 200, std::rand() % 400 - 200,
                     std::rand() % 400 - 200, std::rand() % 400 - 200});
  for (int width : {1, 9}) {
    for (const Case& t : cases) {
      PageBitmap page = page_of(48, 64);
      Raster raster(page);
      raster.set_pen_width(width);
      raster.line(t.r1, t.c1, t.r2, t.c2);
      PageBitmap expected = page_of(48, 64);
      Raster ref(expected);
      ref.set_pen_width(width);
      std::vector<std::pair<long, long>> pts;
      if (t.r1 == t.r2 || t.c1 == t.c2) {
        for (long r = std::min(t.r1, t.r2); r <= std::max(t.r1, t.r2); ++r)
          for (long c = std::min(t.c1, t.c2); c <= std::max(t.c1, t.c2); ++c) pts.push_back({r, c});
      } else {
        reference_line(t.r1, t.c1, t.r2, t.c2, pts);
      }
      for (auto [r, c] : pts) ref.pen_dot(int(r), int(c));
      ASSERT_EQ(dots_of(page), dots_of(expected))
          << t.r1 << "," << t.c1 << " - " << t.r2 << "," << t.c2 << " width " << width;
      EXPECT_EQ(page.clipped, expected.clipped) << t.r1 << "," << t.c1 << " - " << t.r2 << "," << t.c2;
    }
  }
}

TEST(Raster, PenDotShapesByWidth) {
  struct Case { int width; Dots dots; };
  const Case cases[] = {
      {1, {{10, 10}}},
      {2, {{10, 10}, {10, 11}}},
      {3, {{10, 10}, {11, 10}}},
      {4, {{10, 10}, {10, 11}, {11, 10}, {11, 11}}},
      {0, {{10, 10}, {10, 11}, {11, 10}, {11, 11}}},
  };
  for (const Case& t : cases) {
    PageBitmap page = page_of(32, 32);
    Raster raster(page);
    raster.set_pen_width(t.width);
    raster.pen_dot(10, 10);
    EXPECT_EQ(dots_of(page), t.dots) << "width " << t.width;
  }
  struct Block { int width, lo, hi; };
  for (Block b : {Block{5, -1, 1}, Block{7, -1, 1}, Block{8, -1, 2}, Block{9, -2, 2}, Block{200, -2, 2}}) {
    PageBitmap page = page_of(32, 32);
    Raster raster(page);
    raster.set_pen_width(b.width);
    raster.pen_dot(10, 10);
    Dots want;
    for (int i = b.lo; i <= b.hi; ++i)
      for (int j = b.lo; j <= b.hi; ++j) want.insert({10 + i, 10 + j});
    EXPECT_EQ(dots_of(page), want) << "width " << b.width;
  }
}

TEST(Raster, RotationAndClipping) {
  PageBitmap page = page_of(600, 800, true);
  EXPECT_EQ(page.geo.rows, 800);
  EXPECT_EQ(page.geo.cols, 600);
  page.set_dot(0, 0);
  EXPECT_TRUE(page.dot(0, 599));
  EXPECT_FALSE(page.clipped);
  page.set_dot(600, 0);  // one past the last page row
  EXPECT_TRUE(page.clipped);
}

TEST(Raster, ShadedBoxFillPattern) {
  // Level 0 of the default steps: every 3rd row, every 8th column, the
  // 1st, 3rd, ... rows shifted by 4.
  const uint8_t ys[4] = {3, 2, 1, 1}, xs[4] = {8, 6, 4, 2}, xo[4] = {4, 3, 2, 1};
  PageBitmap page = page_of(40, 64);
  Raster raster(page);
  raster.shaded_box(2, 3, 12, 30, shade_steps(0, ys, xs, xo, false, 1.0));
  Dots fill;
  for (auto [r, c] : dots_of(page))
    if (r != 2 && r != 12 && c != 3 && c != 30) fill.insert({r, c});
  const Dots want = {{5, 4}, {5, 12}, {5, 20}, {5, 28}, {8, 8}, {8, 16}, {8, 24},
                     {11, 4}, {11, 12}, {11, 20}, {11, 28}};
  EXPECT_EQ(fill, want);
  // The top row's dots fall on the outline itself.
  EXPECT_TRUE(page.dot(2, 8));

  // Level 7 is shaded as level 2; a zero step counts as one.
  ShadeSteps s7 = shade_steps(7, ys, xs, xo, false, 1.0), s2 = shade_steps(2, ys, xs, xo, false, 1.0);
  EXPECT_EQ(s7.yskip, s2.yskip);
  EXPECT_EQ(s7.xskip, s2.xskip);
  const uint8_t zero[4] = {0, 0, 0, 0};
  ShadeSteps s0 = shade_steps(1, zero, zero, zero, false, 1.0);
  EXPECT_EQ(s0.yskip, 1);
  EXPECT_EQ(s0.xskip, 1);
  // With rotation the steps follow the aspect.
  ShadeSteps rot = shade_steps(0, ys, xs, xo, true, 2.0);
  EXPECT_EQ(rot.yskip, 6);
  EXPECT_EQ(rot.xskip, 4);
  EXPECT_EQ(rot.xoffset, 2);

  // A narrow box still gets one dot per row.
  PageBitmap narrow = page_of(40, 64);
  Raster r2(narrow);
  r2.shaded_box(0, 10, 4, 11, shade_steps(3, ys, xs, xo, false, 1.0));
  EXPECT_TRUE(narrow.dot(0, 12));
  EXPECT_TRUE(narrow.dot(2, 12));
  EXPECT_FALSE(narrow.dot(1, 12));
}

TEST(Raster, HugeBoxesAndPiesFinishAndClip) {
  const uint8_t ys[4] = {1, 1, 1, 1}, xs[4] = {1, 1, 1, 1}, xo[4] = {0, 0, 0, 0};
  PageBitmap page = page_of(64, 64);
  Raster raster(page);
  raster.shaded_box(-1000000000, -1000000000, 1000000000, 1000000000,
                    shade_steps(3, ys, xs, xo, false, 1.0));
  EXPECT_TRUE(page.clipped);
  EXPECT_EQ(dots_of(page).size(), 64u * 64u);
  PageBitmap page2 = page_of(64, 64);
  Raster raster2(page2);
  raster2.pie(30, 30, 1000000000, 0, 16000, shade_steps(3, ys, xs, xo, false, 1.0), 1.0, true);
  EXPECT_TRUE(page2.clipped);
}

TEST(Raster, PieSlices) {
  const uint8_t ys[4] = {1, 1, 1, 1}, xs[4] = {1, 1, 1, 1}, xo[4] = {0, 0, 0, 0};
  ShadeSteps solid = shade_steps(3, ys, xs, xo, false, 1.0);
  // 0 to 90 degrees: the radius to the right and the upper right quarter.
  PageBitmap page = page_of(64, 64);
  Raster raster(page);
  raster.pie(32, 32, 20, 0, 8192, solid, 1.0, true);
  int upper_right = 0, elsewhere = 0;
  for (auto [r, c] : dots_of(page)) {
    if (r == 32 && c >= 32) continue;  // the radius
    (r <= 32 && c >= 32 ? upper_right : elsewhere)++;
  }
  EXPECT_GT(upper_right, 200);
  EXPECT_EQ(elsewhere, 0);
  // The radius reaches trunc(20 sin 90 deg) = 19 dots to the right.
  for (int c = 32; c <= 51; ++c) EXPECT_TRUE(page.dot(32, c)) << c;
  EXPECT_FALSE(page.dot(32, 52));

  // Equal angles draw nothing.
  PageBitmap none = page_of(64, 64);
  Raster r2(none);
  r2.pie(32, 32, 20, 100, 100, solid, 1.0, true);
  EXPECT_TRUE(dots_of(none).empty());

  // Ends that coincide over a full turn fill the whole circle.
  PageBitmap full = page_of(64, 64);
  Raster r3(full);
  r3.pie(32, 32, 20, 0, 32767, solid, 1.0, true);
  EXPECT_TRUE(full.dot(45, 20));
  EXPECT_TRUE(full.dot(20, 20));
  EXPECT_TRUE(full.dot(45, 45));

  // An invisible pen still draws the end radius, but no fill.
  PageBitmap hidden = page_of(64, 64);
  Raster r4(hidden);
  r4.pie(32, 32, 20, 0, 8192, solid, 1.0, false);
  EXPECT_EQ(dots_of(hidden).size(), 20u);
}

TEST(Raster, BandGeometryAndStrips) {
  uint8_t nine[10] = {1, 0, 0, 1, 2, 1, 9, 0, 0, 0};
  PageGeometry g = page_geometry(100, 50, false, nine);
  EXPECT_EQ(g.band_height, 9);
  EXPECT_EQ(g.groups, 3);
  PageBitmap page;
  int64_t missing = 0;
  ASSERT_EQ(prepare_bitmap(g, 0, page, &missing), 0);
  EXPECT_EQ(page.strip_rows % 9, 0);
  EXPECT_GE(page.strip_rows, 100);
  // A limit that holds a few bands only gives strips that are whole bands.
  ASSERT_EQ(prepare_bitmap(g, 300, page, &missing), 0);
  EXPECT_EQ(page.strip_rows % 9, 0);
  EXPECT_LT(page.strip_rows, 100);
  // Too small a limit: the smallest candidate is what was refused.
  EXPECT_EQ(prepare_bitmap(g, 10, page, &missing), -1);
  EXPECT_EQ(missing, 168);  // 9 rows of 56 columns, rounded up to a band buffer of 168
  // The logo adds 5 % to the page rows.
  EXPECT_EQ(page_geometry(460, 612, true, kScheme).page_rows, 483);
  // A page of a megabyte or more is refused outright.
  PageGeometry big = page_geometry(3000, 3000, false, kScheme);
  EXPECT_EQ(prepare_bitmap(big, 0, page, &missing), 0);
  PageGeometry huge = page_geometry(30000, 30000, false, kScheme);
  EXPECT_EQ(prepare_bitmap(huge, 4096, page, &missing), -1);
  EXPECT_EQ(missing, 30000);  // one band: 8 rows of 30000 columns
}

}  // namespace
}  // namespace rastik

namespace rastik {
namespace {

// Draws the same figures on a whole page and strip by strip: the strips
// together must hold exactly the whole page's dots and the same note.
TEST(Raster, StripsTogetherHoldTheWholePage) {
  const uint8_t ys[4] = {3, 2, 1, 1}, xs[4] = {8, 6, 4, 2}, xo[4] = {4, 3, 2, 1};
  for (bool rotate : {false, true}) {
    for (int width : {1, 5, 9}) {
      uint8_t scheme[10] = {1, 0, 0, 1, 2, 1, 8, uint8_t(rotate), 0, 0};
      PageGeometry g = page_geometry(90, 70, false, scheme);
      auto draw = [&](PageBitmap& page) {
        Raster raster(page);
        raster.set_pen_width(width);
        std::srand(11);
        for (int i = 0; i < 60; ++i)
          raster.line(std::rand() % 160 - 40, std::rand() % 140 - 35, std::rand() % 160 - 40,
                      std::rand() % 140 - 35);
        raster.line(-5, 30, 200, 30);
        raster.line(40, -9, 40, 300);
        for (int q = 0; q < 4; ++q) {
          ShadeSteps s = shade_steps(q, ys, xs, xo, rotate, 1.0);
          raster.shaded_box(10 * q - 5, 3 * q, 30 + 12 * q, 40 + 9 * q, s);
          raster.pie(20 + 15 * q, 35, 18 + q * 4, 3000 * q, 9000 + 7000 * q, s, 1.0, true);
        }
      };
      PageBitmap whole;
      int64_t missing = 0;
      ASSERT_EQ(prepare_bitmap(g, 0, whole, &missing), 0);
      draw(whole);
      PageBitmap strip;
      ASSERT_EQ(prepare_bitmap(g, 2 * g.cols8, strip, &missing), 0);
      ASSERT_LT(strip.strip_rows, g.rows);
      Dots together;
      bool clipped = false;
      for (strip.strip_start = 0; strip.strip_start < g.rows; strip.strip_start += strip.strip_rows) {
        strip.clear();
        strip.clipped = false;
        draw(strip);
        clipped = clipped || strip.clipped;
        for (auto [r, c] : dots_of(strip)) together.insert({r + strip.strip_start, c});
      }
      EXPECT_EQ(together, dots_of(whole)) << "rotate " << rotate << " width " << width;
      EXPECT_EQ(clipped, whole.clipped);
    }
  }
}

}  // namespace
}  // namespace rastik
