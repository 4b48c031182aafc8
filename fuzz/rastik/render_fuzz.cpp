// Any bytes as a graph file, drawn by the printer renderer on a small page
// whose scheme, aspect and strip height come from the first bytes: every
// record with every coordinate must stay within the bitmap and finish.
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphcore/byte_reader.h"
#include "graphcore/graph_reader.h"
#include "rastik/page_bitmap.h"
#include "rastik/page_renderer.h"
#include "rastik/raster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first four bytes set up the page and image, and the rest is the graph, which may be empty.
  if (size < 4) return 0;
  const uint8_t scheme[10] = {uint8_t(data[0] & 1), 0, uint8_t(data[1] % 24), 0, 0,
                              uint8_t(1 + data[1] % 3), uint8_t(data[2] % 12), uint8_t(data[0] >> 7),
                              0, 0};
  // The two sizes run from 40 to 295 and from 30 to 285, so neither is ever zero.
  rastik::PageGeometry geo = rastik::page_geometry(40 + data[2], 30 + data[3], (data[0] & 2) != 0, scheme);
  rastik::PageBitmap page;
  int64_t missing = 0;
  int64_t limit = (data[3] & 1) ? int64_t{geo.cols8} * 4 : 0;
  if (rastik::prepare_bitmap(geo, limit, page, &missing) != 0) return 0;
  rastik::Value widths;
  widths.type = graphcore::ValueType::digit_list;
  // The leading 9 equals the number of entries after it.
  widths.data = {9, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  rastik::SelectedImage image;
  image.rows = 20 + data[2] / 2;
  image.cols = 15 + data[3] / 2;
  image.row_offset = data[1] % 9;
  image.col_offset = data[2] % 7;
  // The aspect stays between 0.25 and 4.0, never zero: a low nibble of 15 gives 0.25 + 3.75.
  image.aspect = 0.25 + (data[3] % 16) / 4.0;
  image.pensize = &widths;
  for (int k = 0; k < 4; ++k) image.yskip[k] = image.xskip[k] = uint8_t(k), image.xoffset[k] = 1;
  for (uint8_t& s : image.symbol_sizes) s = data[1];
  const uint8_t penmap[9] = {1, 2, 3, 4, 5, 6, 7, 8, 0};
  std::string graph(reinterpret_cast<const char*>(data + 4), size - 4);
  graph += '\x1a';
  rastik::PenState pens;
  rastik::Raster raster(page);
  // Each strip replays the whole graph with a fresh renderer and reader, while the pen state
  // carries over from strip to strip. The loop ends only if strip_rows is positive.
  for (page.strip_start = 0; page.strip_start < geo.rows; page.strip_start += page.strip_rows) {
    page.clear();
    rastik::PageRenderer renderer(raster, pens, penmap);
    renderer.draw_logo(image.rows, image.cols, &widths);
    renderer.set_image(image);
    graphcore::ByteReader reader;
    if (graphcore::attach_text(reader, graph, "input") != 0) return 0;
    graphcore::GraphReadOptions options;
    options.header_choice = data[0] & 4 ? 1 : 0;
    // The result is ignored because malformed graphs are expected, and the remaining strips are
    // still drawn.
    graphcore::read_graph(reader, renderer, options);
  }
  return 0;
}
