// Draws graph-file records into the page bitmap: the coordinate mapping of
// the frame and its windows into an image's area, pen selection with pen
// widths, symbols, stroke text, shaded boxes and pie slices.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "graphcore/graph_reader.h"
#include "graphcore/stroke_font.h"
#include "rastik/layout_images.h"
#include "rastik/raster.h"

namespace rastik {

// Pen state that lasts for the whole run: the physical pen last selected
// and its width carry over from image to image.
struct PenState {
  int physical = 0;
  int width = 1;
};

class PageRenderer : public graphcore::GraphRenderer {
 public:
  PageRenderer(Raster& raster, PenState& pens, std::span<const uint8_t> penmap)
      : raster_(raster), pens_(pens), penmap_(penmap) {}

  // The image whose area the next graph fills.
  void set_image(const SelectedImage& image) { image_ = image; }
  void set_logo_mode(bool on) { logo_ = on; }

  void set_frame(int rows, int columns) override;
  void window(int r1, int c1, int r2, int c2, int dots_only, int border) override;
  void symbol(int r, int c, int number) override;
  void sized_symbol(int r, int c, int size, int number) override;
  void line(int r1, int c1, int r2, int c2, int style) override;
  void text(int r, int c, int direction, int alignment, std::string_view text) override;
  void text_size(int height, int width) override;
  void shaded_box(int r1, int c1, int r2, int c2, int shade) override;
  void pie_slice(int r, int c, int radius, int start, int end, int shade) override;
  void pen(int pen) override;

  // The logo under the images: rules and the word mark, right-aligned at
  // the bottom of the box that holds every image.
  void draw_logo(int32_t box_rows, int32_t box_cols, Value* pensize);

  // Frame point to page dots, through the current mapping.
  int32_t page_row(double v) const;
  int32_t page_col(double w) const;
  // Selects the physical pen of the logical pen; false when it is pen 0.
  bool select_pen(int logical);
  // A line in frame units, mapped, with the current pen (text strokes).
  void frame_line(double r1, double c1, double r2, double c2);

 private:
  void map(int r1, int c1, int r2, int c2);
  void default_char_size();
  void draw_symbol(int32_t r, int32_t c, int number, int32_t size);

  Raster& raster_;
  PenState& pens_;
  std::span<const uint8_t> penmap_;
  SelectedImage image_;
  bool logo_ = false;
  int frame_rows_ = 1, frame_cols_ = 1;
  double row_scale_ = 1, row_offset_ = 0, col_scale_ = 1, col_offset_ = 0;
  int logical_pen_ = 1;
  bool dots_only_ = false;
  graphcore::CharacterSize char_;
};

}  // namespace rastik
