#include "vectik/plot_driver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "test_support.h"
#include "vectik/output_writer.h"
#include "vectik/plotter.h"

namespace vectik {
namespace {

Description loaded(const std::map<int, std::string>& changes) {
  Description d;
  EXPECT_EQ(vectik_test::load(d, changes), 0);
  return d;
}

// The test plotter wired to a string, with the graph frame 1000 x 1000 so
// that frame units are plotter units.
struct Rig {
  explicit Rig(const std::map<int, std::string>& changes = {}, PlotSettings settings = {})
      : d(loaded(changes)), plotter(d, out), driver(d, plotter, settings) {
    driver.set_frame(1000, 1000);
  }
  std::string output() {
    out.flush();
    return sink.data();
  }
  // What was sent after the first pen selection ("U;P1;" and the width).
  std::string drawing() {
    std::string all = output();
    std::size_t at = all.find("P1;");
    if (at == std::string::npos) return all;
    all = all.substr(at + 3);
    if (all.compare(0, 1, "T") == 0) all = all.substr(all.find(';') + 1);
    return all;
  }

  Description d;
  StringSink sink;
  OutputWriter out{sink};
  Plotter plotter;
  PlotDriver driver;
};

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PlotLines, ContinueWithoutLiftingAndLiftAcrossGaps) {
  Rig rig;
  rig.driver.line(100, 100, 200, 200, 0);
  rig.driver.line(200, 200, 300, 100, 0);
  rig.driver.line(305, 100, 400, 100, 0);  // a gap wider than the half-width
  rig.driver.line(500, 500, 400, 100, 0);  // ends where the pen is: drawn backwards
  rig.driver.line(500, 500, 500, 500, 0);
  EXPECT_EQ(rig.output(),
            "U;P1;T1;M100,100;D;M200,200;M300,100;U;M305,100;D;M400,100;M500,500;");

  // Within the half-width (1 x 100 / 1 / 10 / 2 = 5) the pen stays down.
  Rig wide({{37, "100 1"}});
  wide.driver.line(100, 100, 200, 100, 0);
  wide.driver.line(205, 95, 300, 100, 0);
  EXPECT_EQ(wide.drawing(), "M100,100;D;M200,100;M205,95;M300,100;");
}

TEST(PlotLines, ClipAtZeroAndNoteTheLimits) {
  struct Case {
    int r1, c1, r2, c2;
    const char* expected;
    bool clipped;
  } cases[] = {
      {100, 100, 200, 200, "M100,100;D;M200,200;", false},
      {-10, -10, -5, -20, "", true},                     // wholly negative: dropped
      {-10, 100, -20, 500, "", true},
      {-100, 100, 100, 100, "M0,100;D;M100,100;", true},  // cut where it crosses zero
      {100, -100, 100, 300, "M100,0;D;M100,300;", true},
      {-100, 0, 0, -100, "", true},                        // touches the quadrant only
      {900, 900, 1000, 1200, "M900,900;D;M1000,1200;", true},  // beyond the limits: still sent
      {1000, 10, 1000, 20, "M1000,10;D;M1000,20;", true},      // at the limit
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.driver.line(c.r1, c.c1, c.r2, c.c2, 0);
    EXPECT_EQ(rig.drawing(), c.expected) << c.r1 << "," << c.c1;
    EXPECT_EQ(rig.driver.clipped(), c.clipped) << c.r1 << "," << c.c1;
  }
  // Dots outside the plotter's range are dropped silently.
  Rig dots;
  dots.driver.symbol(-10, 500, 0);
  dots.driver.symbol(500, 1001, 0);
  dots.driver.symbol(500, 500, 0);
  EXPECT_EQ(dots.drawing(), "M500,500;D;");
  EXPECT_FALSE(dots.driver.clipped());
}

TEST(PlotPens, MapSelectAndSuppress) {
  // Logical 1 and 3 map to physical 1, logical 2 to pen 7 of six.
  Rig rig({{35, "1713456789"}, {36, "3456789123"}});
  rig.driver.line(0, 0, 0, 10, 0);
  rig.driver.pen(3);
  rig.driver.line(0, 10, 0, 20, 0);   // same physical pen: nothing sent
  rig.driver.pen(2);
  rig.driver.line(0, 20, 0, 30, 0);   // no pen 7: the previous pen stays
  rig.driver.pen(0);
  rig.driver.line(0, 30, 0, 40, 0);   // logical pen 0 draws nothing
  rig.driver.text(100, 100, 0, -1, "hidden");
  rig.driver.pen(4);
  rig.driver.line(0, 40, 0, 50, 0);
  rig.driver.pen(12);                 // pens of 10 and more use the tenth entry
  rig.driver.line(0, 50, 0, 60, 0);
  rig.driver.pen(5);
  rig.driver.line(0, 60, 0, 70, 0);
  // A pen that does not exist lifts the pen and leaves the previous one. A
  // segment that starts where the lifted pen stands lowers it there: the
  // pen state last sent is up, so no move is repeated.
  EXPECT_EQ(rig.output(),
            "U;P1;T3;M0,0;D;M0,10;M0,20;U;D;M0,30;U;P3;T5;M0,40;D;M0,50;U;D;M0,60;U;P4;T6;D;M0,70;");
  EXPECT_EQ(rig.plotter.physical_pen(), 4);
}

TEST(PlotPens, PutAwayAtTheEnd) {
  Rig rig;
  rig.driver.line(0, 0, 0, 10, 0);
  rig.plotter.put_away();
  EXPECT_EQ(rig.drawing(), "M0,0;D;M0,10;U;P0;");
  EXPECT_EQ(rig.plotter.physical_pen(), -1);
}

TEST(PlotTransform, MirrorSwapResizeAndOrigin) {
  struct Case {
    std::map<int, std::string> lines;
    PlotSettings settings;
    const char* expected;
  } cases[] = {
      {{}, {}, "M100,200;"},
      {{{26, "0 0"}}, {}, "M200,100;"},                 // swapped when formatted
      {{{26, "1 1"}}, {}, "M901,200;"},                 // mirror bit 0: the first coordinate
      {{{26, "1 2"}}, {}, "M100,801;"},
      {{{26, "0 3"}}, {}, "M801,901;"},
      {{{23, "7 9"}}, {}, "M107,209;"},
      {{}, {50, 100, 100, 0, false}, "M50,200;"},       // vertical resize scales rows
      {{{26, "1 1"}}, {50, 100, 100, 0, false}, "M451,200;"},  // 501 - 50
      {{{20, "50 200"}, {24, "2002 501"}, {21, "5000 5000"}}, {}, "M100,200;"},
  };
  for (const Case& c : cases) {
    Rig rig(c.lines, c.settings);
    rig.driver.symbol(100, 200, 0);
    std::string out = rig.drawing();
    EXPECT_EQ(out.substr(0, out.find(';') + 1), c.expected) << c.lines.size();
  }
}

TEST(PlotSymbols, SizesFromTheTable) {
  Rig rig;
  EXPECT_EQ(rig.driver.symbol_sizes(), (std::array<int, 7>{1, 4, 4, 4, 2, 2, 2}));
  Rig same({{28, "10"}});
  EXPECT_EQ(same.driver.symbol_sizes(), rig.driver.symbol_sizes());  // 0 means 10
  Rig big({{28, "20 0 30"}}, {50, 100, 100, 0, false});
  EXPECT_EQ(big.driver.symbol_sizes(), (std::array<int, 7>{1, 2, 6, 6, 4, 4, 4}));

  Rig shapes;
  shapes.driver.sized_symbol(500, 500, 10, 2);  // square
  EXPECT_EQ(shapes.drawing(), "M490,490;D;M490,510;M510,510;M510,490;M490,490;");
  Rig triangle({{26, "1 1"}});                  // apex up even with rows mirrored
  triangle.driver.sized_symbol(500, 500, 10, 3);
  EXPECT_EQ(triangle.drawing(), "M511,500;D;M491,510;M491,490;M511,500;");
  Rig plus;
  plus.driver.sized_symbol(500, 500, 10, 6);
  EXPECT_EQ(plus.drawing(), "M490,500;D;M510,500;U;M500,490;D;M500,510;");
  Rig none;
  none.driver.sized_symbol(500, 500, 10, 7);
  none.driver.symbol(500, 500, 15);
  EXPECT_EQ(none.drawing(), "");
  Rig circle;
  circle.driver.sized_symbol(500, 500, 25, 1);
  EXPECT_EQ(circle.drawing(), "M500,500;C25;");
}

TEST(PlotCircles, PolygonStepsByRadius) {
  struct Case {
    int radius;
    int segments;
  } cases[] = {{9, 16}, {10, 24}, {49, 24}, {50, 36}, {99, 36}, {100, 48},
               {250, 80}, {500, 120}, {1000, 240}, {1999, 240}, {2000, 360}};
  for (const Case& c : cases) {
    Rig rig({{38, "1 6 2"}, {21, "30000 30000"}});
    rig.driver.draw_circle({5000, 5000}, c.radius);
    std::string out = rig.drawing();
    EXPECT_EQ(count(out, "M"), c.segments + 1) << c.radius;
    EXPECT_EQ(out.substr(out.size() - 2), "U;") << c.radius;  // lifted afterwards
  }
  Rig rig({{38, "1 6 2"}});
  rig.driver.draw_circle({500, 500}, 9);
  // 22.5 degree steps; halves round away from zero.
  EXPECT_EQ(rig.output().substr(0, 31), "U;M509,500;D;M508,503;M506,506;");
}

TEST(PlotDots, DotSizeOption) {
  PlotSettings settings;
  settings.dot_size = 3;
  Rig rig({{38, "1 6 2"}}, settings);
  rig.driver.symbol(500, 500, 0);
  EXPECT_EQ(count(rig.drawing(), "M"), 17);
  settings.dot_size = -1;  // half the width value plus one: 4 / 2 + 1
  Rig from_pen({{36, "4"}}, settings);
  from_pen.driver.symbol(500, 500, 0);
  EXPECT_EQ(from_pen.output(), "U;P1;T4;M500,500;C3;");
}

TEST(PlotText, HardwareTextAlignmentAndDirection) {
  struct Case {
    int direction, alignment;
    std::map<int, std::string> lines;
    const char* expected;
  } cases[] = {
      {0, -1, {}, "M100,500;LABCD;"},
      {0, 0, {}, "M100,300;LABCD;"},     // back by half of 4 x 100
      {0, 1, {}, "M100,100;LABCD;"},
      {0, 77, {}, "M100,100;LABCD;"},
      {0, -1, {{25, "3 -4"}}, "M103,496;LABCD;"},
      {1, -1, {}, "M100,500;LA;M0,500;LB;M-100,500;LC;M-200,500;LD;"},
      {1, -1, {{16, "'V;'"}}, "M100,500;LA;V;LB;V;LC;V;LD;V;"},
      {1, 1, {{26, "1 1"}}, "M501,500;LA;M601,500;LB;M701,500;LC;M801,500;LD;"},
  };
  for (const Case& c : cases) {
    Rig rig(c.lines);
    rig.driver.text(100, 500, c.direction, c.alignment, "ABCD");
    std::string out = rig.drawing();
    if (!out.empty() && out[0] == 'U') out = out.substr(2);
    EXPECT_EQ(out, c.expected) << c.direction << " " << c.alignment;
  }
  Rig blank;
  blank.driver.text(100, 100, 0, -1, "   ");
  blank.driver.text(100, 100, 0, -1, "");
  EXPECT_EQ(blank.output(), "");
}

TEST(PlotText, StrokeFontDrawsLines) {
  Rig rig({{38, "1 6 4"}});
  rig.driver.text_size(100, 80);
  rig.driver.text(500, 100, 0, -1, "Hi\xc8");
  std::string out = rig.drawing();
  EXPECT_GT(count(out, "D;"), 2);
  EXPECT_EQ(out.find("L"), std::string::npos);  // no hardware text
  EXPECT_EQ(out.substr(out.size() - 2), "U;");
}

TEST(PlotKinds, KindTwoFoldsThePenIntoMoves) {
  Rig rig({{38, "2 6 0"}, {7, "'%c%d,%d;'"}, {14, "'P' 'u' 'd'"}, {10, "'$'"}});
  rig.driver.line(1, 2, 3, 4, 0);
  rig.driver.symbol(5, 5, 0);
  rig.driver.text(100, 100, 0, -1, "a$b");
  EXPECT_EQ(rig.output(), "T1;u1,2;d3,4;u5,5;d5,5;D;R100,100;La$$b;U;");
}

TEST(PlotKinds, KindFourWritesBinaryCommands) {
  Rig rig({{38, "4 6 0"}, {12, "'u'"}, {13, "'d'"}});
  rig.driver.line(1, 258, 3, 4, 0);
  rig.driver.text_size(100, 50);
  rig.driver.text(10, 20, 1, 0, "Hi");
  rig.driver.text(10, 20, 1, 0, "Ho");
  std::string expected = "u\xb1";
  expected += std::string("\xa0\x01\x02\x00\x01", 5) + "d" + std::string("\xa2\x00\x04\x00\x03", 5);
  expected += std::string("u\xa0\x00\x14\x00\x0a", 6);   // lift, move to the point
  expected += std::string("\xac\x00\x32\x00\x64", 5);    // size exchanged for vertical text
  expected += std::string("\xa8\x14Hi\x00", 5);          // vertical (16) + centre (4)
  expected += std::string("\xa8\x14Ho\x00", 5);          // the size is not sent again
  EXPECT_EQ(rig.output(), expected);
}

TEST(PlotKinds, KindFiveTextCannotLeaveItsString) {
  Rig rig({{38, "5 6 0"}, {11, "'show'"}, {6, "'%d'"}});
  rig.driver.text(100, 200, 0, 1, "a(b)\\c\n");
  EXPECT_EQ(rig.drawing(), "100 200 0 1 (a\\(b\\)\\\\c\\012) show");
}

TEST(PlotFills, KindOneUsesTheHardwareFill) {
  Rig rig;
  rig.driver.shaded_box(100, 100, 200, 300, 2);
  rig.driver.shaded_box(100, 100, 200, 300, 9);  // no such level: the last stays
  EXPECT_EQ(rig.drawing(), "M100,100;S2;R200,300;S2;R200,300;");
  Rig first;
  first.driver.shaded_box(100, 100, 200, 300, 4);  // no level yet: no shade command
  EXPECT_EQ(first.drawing(), "M100,100;R200,300;");

  struct Case {
    int start, end;
    const char* angles;
    const char* wedge;
  } pies[] = {
      {8192, 16384, "0 0", "W100,-90,90;"},  // anticlockwise from the x axis
      {8192, 16384, "0 1", "W100,90,90;"},   // the plotter's own clockwise angles
      {8192, 16384, "10 1", "W100,80,90;"},
      {24576, 8192, "0 0", "W100,0,180;"},   // the slice runs clockwise across the top
  };
  for (const auto& p : pies) {
    Rig pie({{27, p.angles}});
    pie.driver.pie_slice(500, 500, 100, p.start, p.end, 1);
    std::string out = pie.drawing();
    EXPECT_EQ(out.substr(out.find("S1;") + 3), p.wedge) << p.angles;
  }
  Rig radii;
  radii.driver.pie_slice(500, 500, 100, 0, 8192, 0);
  EXPECT_EQ(radii.drawing().substr(0, 31), "M400,500;D;M500,500;M500,600;U;");
  Rig empty;
  empty.driver.pie_slice(500, 500, 100, 300, 300, 0);  // no wedge when the angles agree
  EXPECT_EQ(empty.drawing().find("W"), std::string::npos);
}

TEST(PlotFills, KindTwoFormatsTheShadeLine) {
  Rig rig({{38, "2 6 0"}, {7, "'%c%d,%d;'"}, {14, "'P' 'u' 'd'"}, {30, "'F%d,%d;'"}});
  rig.driver.shaded_box(100, 100, 200, 301, 1);  // h = (201 + 1) / 2
  EXPECT_EQ(rig.output(), "T1;F201,201;");
}

TEST(PlotFills, HatchingWhereThePlotterCannotFill) {
  struct Case {
    int shade;
    int lines;
  } cases[] = {{0, 10}, {1, 20}, {2, 30}, {3, 10}, {9, 30}};  // level 2: two passes
  for (const Case& c : cases) {
    Rig rig({{38, "3 6 0"}, {34, "0 8192 0 0"}});
    rig.driver.shaded_box(105, 105, 205, 305, c.shade);
    EXPECT_EQ(count(rig.drawing(), "D;"), c.lines) << c.shade;
  }
  // Successive hatch lines run in opposite directions.
  Rig rig({{38, "3 6 0"}});
  rig.driver.shaded_box(105, 100, 125, 300, 0);
  EXPECT_EQ(rig.drawing(), "M110,100;D;M110,300;U;M120,300;D;M120,100;");

  // A wedge is hatched inside its outline.
  Rig pie({{38, "3 6 0"}, {33, "5 5 5 5"}});
  pie.driver.pie_slice(500, 500, 100, 0, 8192, 0);
  EXPECT_GT(count(pie.drawing(), "D;"), 15);

  // Shapes far outside the plotter's range cost no more than its area.
  Rig huge({{38, "3 6 0"}, {33, "1 1 1 1"}});
  huge.driver.shaded_box(-32768, -32768, 32767, 32767, 3);
  EXPECT_LT(huge.output().size(), 200000u);
}

TEST(PlotWindow, MapsTheFrameAndDrawsTheBorderWithPenTwo) {
  Rig rig;
  rig.driver.window(0, 0, 500, 500, 1, 1);
  rig.driver.sized_symbol(1000, 1000, 50, 2);  // dots only: a dot
  EXPECT_EQ(rig.output(),
            "U;P2;T1;M0,0;D;M0,500;M500,500;M500,0;M0,0;U;P1;T1;M500,500;D;");
}

TEST(PlotLogo, DrawnBelowTheGraphWithItsNoteDiscarded) {
  Rig rig;
  rig.driver.logo();
  std::string out = rig.output();
  EXPECT_NE(out.find("LKOREX;"), std::string::npos);
  EXPECT_EQ(count(out, "D;"), 2);  // the two rules
  EXPECT_FALSE(rig.driver.clipped());
  Rig stroke({{38, "1 6 4"}});
  stroke.driver.logo();
  EXPECT_GT(count(stroke.output(), "D;"), 6);
}

TEST(PlotOutput, BlocksOf128AndWriteFailures) {
  StringSink sink;
  OutputWriter out(sink);
  out.put(std::string(200, 'x'));
  EXPECT_EQ(sink.data().size(), 128u);
  EXPECT_EQ(out.flush(), 0);
  EXPECT_EQ(sink.data().size(), 200u);
  StringSink full;
  full.fail_after = 100;
  OutputWriter failing(full);
  failing.put(std::string(300, 'y'));
  EXPECT_EQ(failing.flush(), 1);
  EXPECT_TRUE(failing.failed());
}

}  // namespace
}  // namespace vectik
