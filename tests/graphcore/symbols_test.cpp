/*
 * Checks the table of symbol sizes and the shapes drawn for each symbol number. The drawing tests
 * pass a recording canvas to draw_symbol and then look at the dots covered, or at the line calls
 * when it matters how a shape was built. Sizes act as a half width in columns, with rows scaled by
 * the aspect.
 */
#include <set>
#include <utility>
#include <vector>

#include "graphcore/symbols.h"
#include <gtest/gtest.h>

namespace {

using namespace graphcore;

using Dot = std::pair<int, int>;

// Records pen dots; lines become their dots (simple DDA good enough for the
// straight and diagonal lines the symbols use).
struct Canvas : DotCanvas {
  std::set<Dot> dots;
  // Kept in call order with the end points as given, so a test can tell a shape made of lines from
  // one set dot by dot.
  std::vector<std::vector<int>> lines;
  void pen_dot(int r, int c) override { dots.insert({r, c}); }
  void line(int r1, int c1, int r2, int c2) override {
    lines.push_back({r1, c1, r2, c2});
    // One step per unit of the longer distance leaves no gaps. A line of no length has n = 0 and
    // yields its single dot without dividing by zero.
    int n = std::max(std::abs(r2 - r1), std::abs(c2 - c1));
    for (int i = 0; i <= n; ++i) {
      int r = n == 0 ? r1 : r1 + (r2 - r1) * i / n;
      int c = n == 0 ? c1 : c1 + (c2 - c1) * i / n;
      dots.insert({r, c});
    }
  }
};

TEST(Symbols, SizeTable) {
  // A resize or column of 0 acts as 100 percent, and the two multiply: 200 with 50 is 100 percent
  // again, so width 2400 gives 11 and 8, as for the entries of ten tenths in the third case.
  struct Case { std::vector<std::uint8_t> tenths; int width, resize, column; std::vector<int> sizes; } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0}, 600, 0, 0, {1, 4, 4, 4, 3, 3, 3}},
      {{10, 10, 10, 10, 10, 10, 10}, 600, 100, 100, {1, 4, 4, 4, 3, 3, 3}},  // 0 counts as 10
      {{20, 15, 10, 10, 10, 10, 10}, 2400, 0, 0, {2, 16, 11, 11, 8, 8, 8}},
      {{0, 0, 0, 0, 0, 0, 0}, 2400, 200, 0, {2, 22, 22, 22, 16, 16, 16}},
      {{0, 0, 0, 0, 0, 0, 0}, 2400, 200, 50, {1, 11, 11, 11, 8, 8, 8}},
      {{255, 255, 0, 0, 0, 0, 0}, 30000, 250, 250, {83, 255, 255, 255, 255, 255, 255}},  // held at 255
  };
  for (const Case& c : cases) {
    std::uint8_t sizes[7];
    build_symbol_sizes(c.tenths.data(), c.width, c.resize, c.column, sizes);
    EXPECT_EQ(std::vector<int>(sizes, sizes + 7), c.sizes) << c.width << " " << c.resize;
  }
}

TEST(Symbols, DotShapes) {
  struct Case { int size; std::set<Dot> dots; } cases[] = {
      {0, {{10, 20}}},
      {1, {{10, 20}}},
      {2, {{10, 20}, {10, 21}}},
      {3, {{10, 20}, {11, 20}}},
      {4, {{10, 20}, {10, 21}, {11, 20}, {11, 21}}},
      {5, {{9, 19}, {9, 20}, {9, 21}, {10, 19}, {10, 20}, {10, 21}, {11, 19}, {11, 20}, {11, 21}}},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    draw_symbol(canvas, 10, 20, kSymbolDot, c.size, 1.0);
    EXPECT_EQ(canvas.dots, c.dots) << c.size;
  }
}

TEST(Symbols, OutlinedShapes) {
  Canvas square;
  draw_symbol(square, 100, 100, kSymbolSquare, 3, 2.0);  // rows stretched by the aspect
  EXPECT_EQ(square.dots.begin()->first, 94);
  EXPECT_EQ(square.dots.rbegin()->first, 106);
  // Rows 94 to 106 make two sides of 13 dots. Columns 97 to 103 are 7 wide, less the two corners
  // already counted, which leaves 5 each for top and bottom.
  EXPECT_EQ(square.dots.size(), 2u * 13 + 2u * 5);

  Canvas triangle;
  draw_symbol(triangle, 50, 50, kSymbolTriangle, 4, 1.0);
  // The slanted sides stop at row 53, one above the base in row 54.
  EXPECT_EQ(triangle.lines, (std::vector<std::vector<int>>{{46, 50, 53, 46}, {46, 50, 53, 54}, {54, 46, 54, 54}}));

  Canvas diamond;
  draw_symbol(diamond, 0, 0, kSymbolDiamond, 2, 1.0);
  EXPECT_EQ(diamond.dots, (std::set<Dot>{{0, -2}, {-1, -1}, {-2, 0}, {-1, 1}, {0, 2}, {1, 1}, {2, 0}, {1, -1}}));

  Canvas plus;
  draw_symbol(plus, 0, 0, kSymbolPlus, 1, 1.5);  // v(1) = 2 rounded half away
  EXPECT_EQ(plus.dots, (std::set<Dot>{{-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {2, 0}, {0, -1}, {0, 1}}));

  for (int n = 7; n < 16; ++n) {
    Canvas nothing;
    draw_symbol(nothing, 0, 0, n, 5, 1.0);
    EXPECT_TRUE(nothing.dots.empty()) << n;
  }
}

TEST(Symbols, CirclesAreOctagonsBelowRecalc) {
  // Radius 3 with recalc 4: an octagon with e = 2, m = 2 and four diagonals.
  Canvas octagon;
  draw_symbol(octagon, 0, 0, kSymbolLargeCircle, 3, 1.0, 4);
  EXPECT_EQ(octagon.lines.size(), 8u);
  EXPECT_EQ(octagon.lines[0], (std::vector<int>{-3, -1, -3, 1}));  // top, c+e-l .. c+g-e
  EXPECT_EQ(octagon.lines[2], (std::vector<int>{-1, -3, 1, -3}));  // left, r+m-f .. r+h-m
  // Radius 4: point by point, symmetric, every dot at distance about 4.
  Canvas round;
  draw_symbol(round, 0, 0, kSymbolSmallCircle, 4, 1.0, 4);
  EXPECT_TRUE(round.lines.empty());
  for (const Dot& d : round.dots) {
    // Squared distances from 9 to 25 allow one unit either side of the radius 4.
    int d2 = d.first * d.first + d.second * d.second;
    EXPECT_GE(d2, 9) << d.first << "," << d.second;
    EXPECT_LE(d2, 25) << d.first << "," << d.second;
    EXPECT_TRUE(round.dots.count({-d.first, d.second}) && round.dots.count({d.first, -d.second}));
  }
  EXPECT_TRUE(round.dots.count({-4, 0}) && round.dots.count({0, 4}));
  // The smallest octagons: radius 1 (corner dots) and radius 0.
  Canvas one;
  draw_symbol(one, 0, 0, kSymbolLargeCircle, 1, 1.0, 4);
  EXPECT_EQ(one.lines.size(), 4u);
  // Radius 0 still draws: the top side lies two rows above the centre and covers two columns.
  Canvas zero;
  draw_symbol(zero, 0, 0, kSymbolLargeCircle, 0, 1.0, 4);
  EXPECT_EQ(zero.lines[0], (std::vector<int>{-2, 0, -2, 1}));
}

}  // namespace
