// The plotting symbols as the dot-matrix renderer sizes and draws them.
#pragma once

#include <cstdint>

#include "graphcore/graph_records.h"

namespace graphcore {

inline constexpr int kDefaultRecalc = 4;

// The seven symbol sizes in dots of an image, from its symbol-size list (in
// tenths; 0 counts as 10), its width in dots before any resizing, its
// resize percentage and the request's column percentage (0 counts as 100
// for both). Sizes are bytes; larger results are held at 255.
void build_symbol_sizes(const std::uint8_t tenths[7], int image_width, int resize_percent,
                        int column_percent, std::uint8_t sizes[7]);

// What a symbol is drawn on: pen dots and lines of pen dots, in page dots.
class DotCanvas {
 public:
  virtual ~DotCanvas() = default;
  virtual void pen_dot(int row, int column) = 0;
  virtual void line(int r1, int c1, int r2, int c2) = 0;
  // A canvas that draws only part of its area at a time may say which rows
  // and columns (inclusive, pen reach included) a dot can still change, and
  // take the extent of a figure's dots at once for what it notes about dots
  // off its area; large circles then visit only the dots that matter. The
  // default: every dot matters.
  virtual bool live_area(int* row_lo, int* row_hi, int* col_lo, int* col_hi) {
    (void)row_lo, (void)row_hi, (void)col_lo, (void)col_hi;
    return false;
  }
  virtual void note_extent(int row_lo, int row_hi, int col_lo, int col_hi) {
    (void)row_lo, (void)row_hi, (void)col_lo, (void)col_hi;
  }
};

// Draws symbol number at (row, column) with size s. aspect is the image's
// vertical over horizontal resolution (1 when unknown); circles of radius
// recalc or more are computed point by point, smaller ones are octagons.
// Numbers 7 and above draw nothing.
void draw_symbol(DotCanvas& canvas, int row, int column, int number, int size, double aspect,
                 int recalc = kDefaultRecalc);

}  // namespace graphcore
