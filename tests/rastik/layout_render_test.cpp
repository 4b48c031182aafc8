// Placing requests on a layout's images, and drawing records through the
// frame mapping with the layout's pens.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "graphcore/byte_reader.h"
#include "graphcore/text_sink.h"
#include "rastik/device_config.h"
#include "rastik/layout_images.h"
#include "rastik/page_renderer.h"

namespace rastik {
namespace {

DeviceConfig parse(const std::string& text) {
  graphcore::ByteReader reader;
  std::string data = text + "\x1a";
  EXPECT_EQ(graphcore::attach_text(reader, data, "device"), 0);
  DeviceConfig config;
  graphcore::StringSink console;
  EXPECT_EQ(read_device_file(reader, 4, config, console), 0) << console.text();
  return config;
}

Request request(int percent = 0) {
  Request r;
  r.row_percent = r.column_percent = percent;
  return r;
}

TEST(Layouts, ScalingFixesClipAndGrid) {
  struct Case { int percent; int grid_rows, grid_cols, rows, cols; };
  const Case cases[] = {{100, 460, 612, 450, 600}, {200, 920, 1224, 900, 1200}};
  for (const Case& t : cases) {
    DeviceConfig c = parse("layout { scheme(1,0,0,1,2,1,8,0,0,0); length(450,600); }");
    graphcore::StringSink console;
    ASSERT_EQ(check_layout_scaling(c, 0, {request(t.percent)}, console), 0);
    const Layout& l = c.layouts[0];
    EXPECT_EQ(value_word(layout_value(c, l, kGrid), 0), t.grid_rows);
    EXPECT_EQ(value_word(layout_value(c, l, kGrid), 1), t.grid_cols);
    ImageSequence seq{&c, 0};
    SelectedImage image;
    ASSERT_EQ(select_image(seq, request(t.percent), image), 0);
    EXPECT_EQ(image.rows, t.rows);
    EXPECT_EQ(image.cols, t.cols);
    EXPECT_EQ(image.row_offset, 5);
    EXPECT_EQ(image.col_offset, 6);
  }
  DeviceConfig big = parse("layout { scheme(1,0,0,1,2,1,8,0,0,0); grid(20001,10); }");
  graphcore::StringSink console;
  EXPECT_EQ(check_layout_scaling(big, 0, {request(150), request(100)}, console), kIllegalScaling);
  EXPECT_EQ(console.text(), "error: Illegal scaling value(s)\n");
}

TEST(Layouts, ImagesInDotsAndInOrder) {
  DeviceConfig c = parse(
      "layout { scheme(1,0,0,1,2,1,8,0,0,0); dpi(72,144); grid(1000,800); length(400,500);"
      " clip(10,20); symsize(0,0,0,0,0,0,0); resize(50);"
      " image a { clip(100,0); symsize(100,100,100,100,100,100,100); resize(0); }"
      " image b { length(0,0); clip(500,400); } }");
  graphcore::StringSink console;
  ASSERT_EQ(check_layout_scaling(c, 0, {request()}, console), 0);
  ImageSequence seq{&c, 0};
  SelectedImage own, a, b;
  // A single request without an id takes the layout's own description.
  ASSERT_EQ(select_image(seq, request(), own), 0);
  EXPECT_EQ(own.block, nullptr);
  EXPECT_EQ(own.rows, 144);  // 400 at 72 dpi is 288, resized by half
  EXPECT_EQ(own.cols, 360);
  EXPECT_EQ(own.row_offset, 7);
  EXPECT_EQ(own.col_offset, 29);
  EXPECT_DOUBLE_EQ(own.aspect, 0.5);
  // An empty id takes the next image after a restart.
  seq.restart();
  Request next = request();
  next.has_id = true;
  ASSERT_EQ(select_image(seq, next, a), 0);
  ASSERT_EQ(select_image(seq, next, b), 0);
  EXPECT_EQ(select_image(seq, next, b), -1);
  ASSERT_NE(a.block, nullptr);
  EXPECT_EQ(a.block->name, "a");
  EXPECT_EQ(a.rows, 288);  // resize 0 means 100
  // Symbol size 0 is the default 10 (100 tenths): circles of 720 / 240 + 1
  // dots, halved with the image.
  EXPECT_EQ(a.symbol_sizes[1], 4);
  EXPECT_EQ(own.symbol_sizes[1], 2);
  // An image without length spans from its clip to the grid.
  EXPECT_EQ(b.rows, 181);  // 501 at 72 dpi, halved by the layout's resize
  EXPECT_EQ(b.cols, 289);  // 401 at 144 dpi, halved
  Request named = request();
  named.has_id = true;
  named.id = "b";
  ASSERT_EQ(select_image(seq, named, b), 0);
  EXPECT_EQ(b.block->name, "b");
}

struct Canvas {
  PageBitmap page;
  Raster raster{page};
  PenState pens;
  std::set<std::pair<int, int>> dots() const {
    std::set<std::pair<int, int>> d;
    for (int r = 0; r < page.strip_rows; ++r)
      for (int c = 0; c < page.geo.cols; ++c)
        if (page.dot(r, c)) d.insert({r, c});
    return d;
  }
};

void make(Canvas& cv) {
  const uint8_t scheme[10] = {1, 0, 0, 1, 2, 1, 8, 0, 0, 0};
  int64_t missing = 0;
  ASSERT_EQ(prepare_bitmap(page_geometry(100, 100, false, scheme), 0, cv.page, &missing), 0);
}

TEST(Renderer, PenMapWidthsAndDotsOnly) {
  Value widths;
  widths.type = graphcore::ValueType::digit_list;
  widths.data = {9, 1, 5, 9, 0, 0, 0, 0, 0, 0};
  SelectedImage image;
  image.rows = image.cols = 100;
  image.pensize = &widths;
  image.symbol_sizes[1] = 4;
  image.recalc = 4;
  const uint8_t map[3] = {1, 2, 3};

  // Pen 12 with a map of three digits uses the last: physical pen 3, width 9.
  Canvas cv;
  make(cv);
  PageRenderer r(cv.raster, cv.pens, map);
  r.set_image(image);
  r.set_frame(100, 100);
  r.pen(12);
  r.line(50, 50, 50, 50, 0);
  EXPECT_EQ(cv.pens.physical, 3);
  EXPECT_EQ(cv.dots().size(), 25u);

  // Pen 0 draws no lines, symbols or text; a shaded box still appears.
  Canvas c0;
  make(c0);
  PageRenderer r0(c0.raster, c0.pens, map);
  r0.set_image(image);
  r0.set_frame(100, 100);
  r0.pen(0);
  r0.line(10, 10, 60, 60, 0);
  r0.symbol(30, 30, 1);
  r0.text(50, 50, 0, 0, "text");
  EXPECT_TRUE(c0.dots().empty());
  r0.shaded_box(10, 10, 20, 20, 3);
  EXPECT_FALSE(c0.dots().empty());

  // In dots-only windows a symbol is one pen dot; symbol 7 draws nothing.
  Canvas cd;
  make(cd);
  PageRenderer rd(cd.raster, cd.pens, map);
  rd.set_image(image);
  rd.set_frame(100, 100);
  rd.symbol(40, 40, 7);
  EXPECT_TRUE(cd.dots().empty());
  rd.window(0, 0, 100, 100, 1, 0);
  rd.symbol(40, 40, 1);
  EXPECT_EQ(cd.dots().size(), 1u);

  // A bordered window outlines itself with pen 2 (width 5: 3 x 3 dots) and
  // leaves pen 1 current.
  Canvas cb;
  make(cb);
  PageRenderer rb(cb.raster, cb.pens, map);
  rb.set_image(image);
  rb.set_frame(100, 100);
  rb.window(0, 0, 49, 49, 0, 1);
  EXPECT_EQ(cb.pens.physical, 2);
  EXPECT_TRUE(cb.page.dot(rb.page_row(0) + 1, rb.page_col(20)));
  rb.line(80, 80, 80, 80, 0);
  EXPECT_EQ(cb.pens.physical, 1);

  // Pen widths of 0 draw 2 x 2 dots.
  Value zeros;
  zeros.type = graphcore::ValueType::digit_list;
  zeros.data = {9, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  image.pensize = &zeros;
  Canvas cz;
  make(cz);
  PageRenderer rz(cz.raster, cz.pens, map);
  rz.set_image(image);
  rz.set_frame(100, 100);
  rz.line(50, 50, 50, 50, 0);
  EXPECT_EQ(cz.dots().size(), 4u);
}

}  // namespace
}  // namespace rastik
