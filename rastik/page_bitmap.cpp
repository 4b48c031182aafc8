/*
 * Works out the page's size in dots and the bands it is printed in, then allocates a bitmap for as
 * much of it as memory limits allow. A page that does not fit whole is held as a strip of whole
 * bands, and strip_start says which rows the bitmap currently stands for.
 */
#include "rastik/page_bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "rastik/scaling.h"

namespace rastik {

PageGeometry page_geometry(int32_t grid_rows, int32_t grid_cols, bool logo,
                           const uint8_t scheme[10]) {
  PageGeometry g;
  g.page_rows = logo ? rs(grid_rows, 105, 100) : grid_rows;
  g.page_cols = grid_cols;
  g.rotate = (scheme[7] & 1) != 0;
  g.rows = g.rotate ? g.page_cols : g.page_rows;
  g.cols = g.rotate ? g.page_rows : g.page_cols;
  if (g.rows < 0) g.rows = 0;
  if (g.cols < 0) g.cols = 0;
  // Rounded up to whole bytes: 100 columns become 104.
  g.cols8 = (g.cols + 7) / 8 * 8;
  bool column_mode = scheme[0] != 0;
  if (column_mode) {
    // A band is one pass of the print head. Taking the pass height as the
    // band height keeps every strip a whole number of passes even when one
    // of the two scheme bytes is left 0.
    int32_t dots = scheme[6] ? scheme[6] : 8;
    int32_t bytes = scheme[5] ? scheme[5] : 1;
    g.band_height = dots * bytes;
  } else if (scheme[2] != 0) {
    g.band_height = scheme[2];
  } else {
    int32_t product = int32_t{scheme[5]} * scheme[6];
    g.band_height = product ? product : 8;
  }
  g.groups = g.band_height / 8 + (g.band_height % 8 ? 2 : 0);
  return g;
}

// Packs a vertical run of dots with row0 in bit 0; rows from limit on read as blank. The count
// must not exceed 32, the width of the result.
uint32_t PageBitmap::column_bits(int32_t row0, int count, int32_t limit, int32_t col) const {
  uint32_t v = 0;
  for (int j = 0; j < count; ++j) {
    int32_t r = row0 + j;
    if (r >= limit) break;
    if (dot(r, col)) v |= 1u << j;
  }
  return v;
}

void PageBitmap::clear() { std::fill(bits.begin(), bits.end(), uint8_t{0}); }

int32_t PageBitmap::rows_in_strip() const {
  int32_t left = geo.rows - strip_start;
  return std::min(left, strip_rows);
}

// Tries the whole page first, then one band less each time. With 100 rows and bands of 24 it
// starts at 120, then 96, down to 24. On failure missing holds the size of the last, smallest try.
int prepare_bitmap(const PageGeometry& geo, int64_t limit_bytes, PageBitmap& page,
                   int64_t* missing) {
  *missing = 0;
  const int64_t band_bytes = int64_t{geo.cols8} * geo.groups;
  const int64_t h = geo.band_height;
  int64_t s = (int64_t{geo.rows} + 7) / 8 * 8;
  // The division relies on a band height above 0, which page_geometry provides through its
  // defaults.
  s = (s + h - 1) / h * h;
  while (s >= h) {
    int64_t size = s * geo.cols8 / 8;
    if (band_bytes > 0) size = (size + band_bytes - 1) / band_bytes * band_bytes;
    if (limit_bytes > 0 && size > limit_bytes) {
      *missing = size;
    } else if ((size + 15) / 16 * 16 >= kLargestBlock) {  // 64K paragraphs or more
      *missing = size + 15;
    } else {
      page.bits.assign(static_cast<size_t>(size), 0);
      page.geo = geo;
      page.strip_rows = static_cast<int32_t>(s);
      page.strip_start = 0;
      page.clipped = false;
      *missing = 0;
      return 0;
    }
    s -= h;
  }
  return -1;
}

}  // namespace rastik
