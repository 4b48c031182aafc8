// The dense graph every graph benchmark draws or reads: 20,000 lines in nine
// pens, 2,000 symbols, 200 text records, 50 shaded boxes and 20 pie slices,
// spread over the whole frame by a fixed pseudo-random sequence.
#pragma once
#include <string>

#include "graphcore/graph_writer.h"

namespace bench_support {

inline graphcore::GraphWriter dense_graph() {
  graphcore::GraphWriter g(23063, 32000);
  unsigned x = 12345;
  auto next = [&x](int range) {
    x = x * 1103515245u + 12345u;
    return int((x >> 8) % unsigned(range));
  };
  for (int i = 0; i < 20000; ++i) {
    if (i % 1000 == 0) g.pen(1 + i / 1000 % 9);
    g.line(next(23063), next(32000), next(23063), next(32000));
  }
  for (int i = 0; i < 2000; ++i) g.symbol(next(23063), next(32000), next(7));
  g.text_size(400, 300);
  for (int i = 0; i < 200; ++i)
    g.text(next(23063), next(32000), next(2), next(3) == 0 ? 0 : 200, std::string("Label 0123456789 ABC") + char(0));
  for (int i = 0; i < 50; ++i) {
    int r = next(20000), c = next(28000);
    g.shaded_box(r, c, r + 3000, c + 4000, next(4));
  }
  for (int i = 0; i < 20; ++i)
    g.pie_slice(next(23063), next(32000), 1000 + next(3000), next(32767), next(32767), next(4));
  g.end();
  return g;
}

}  // namespace bench_support
