// Writes the graph the render test plots: a frame of 10000 x 10000 with a
// thick bar of lines across the middle, a solid box in the lower right
// quarter and text in the upper left, so that ink can be looked for at
// known places and its absence at others.
#include <cstdio>

#include "graphcore/graph_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vectik_graph_fixture out.gph\n");
    return 2;
  }
  graphcore::GraphWriter g(10000, 10000);
  for (int r = 4900; r <= 5100; r += 10) g.line(r, 1000, r, 9000);  // the bar
  g.shaded_box(7000, 7000, 9000, 9000, 3);                          // darkest shade
  g.text_size(600, 400);
  g.text(2000, 1000, 0, 200, "KOREX");
  g.sized_symbol(2000, 8000, 500, 1);
  g.end();
  return g.save(argv[1]) == 0 ? 0 : 1;
}
