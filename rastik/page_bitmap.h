// The page bitmap: the dots of one horizontal strip of the printed page.
//
// Rows are kept in groups of eight: group k of the strip is cols8 bytes, one
// per column, and bit j of such a byte is strip row 8k + j. That is the
// shape the band encoder wants for column-mode printers, and it lets a
// strip of any height be cut into bands without moving bits around.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rastik {

// Page geometry in dots, fixed once the layout is chosen.
struct PageGeometry {
  int32_t page_rows = 0;    // drawable rows, logo rows included
  int32_t page_cols = 0;    // drawable columns
  bool rotate = false;      // page turned a quarter turn into the bitmap
  int32_t rows = 0;         // bitmap rows of the whole page
  int32_t cols = 0;         // bitmap columns
  int32_t cols8 = 0;        // bitmap columns rounded up to a multiple of 8
  int32_t band_height = 0;  // rows per printer band
  int32_t groups = 0;       // row groups copied per band
};

// grid_rows/grid_cols are the layout's page size in dots; scheme is the
// layout's ten scheme bytes. With the logo the page gets 5 % more rows.
PageGeometry page_geometry(int32_t grid_rows, int32_t grid_cols, bool logo,
                           const uint8_t scheme[10]);

// Conventional memory handed out for the bitmap: one block of fewer than
// 65536 paragraphs of 16 bytes.
inline constexpr int64_t kLargestBlock = 1024 * 1024;

struct PageBitmap {
  PageGeometry geo;
  int32_t strip_start = 0;  // first page row of the current strip
  int32_t strip_rows = 0;   // S: a multiple of the band height
  std::vector<uint8_t> bits;
  bool clipped = false;     // a dot fell outside the page

  // A dot in page coordinates (before rotation). Dots outside the page set
  // the clipped note; dots of other strips are dropped silently.
  void set_dot(int32_t row, int32_t col) {
    if (row < 0 || row >= geo.page_rows || col < 0 || col >= geo.page_cols) {
      clipped = true;
      return;
    }
    if (geo.rotate) {
      int32_t r = col;
      col = geo.page_rows - 1 - row;
      row = r;
    }
    row -= strip_start;
    if (row < 0 || row >= strip_rows) return;
    bits[static_cast<size_t>(row >> 3) * static_cast<size_t>(geo.cols8) +
         static_cast<size_t>(col)] |= static_cast<uint8_t>(1u << (row & 7));
  }

  // Bit of strip row `row`, bitmap column `col`; 0 outside the strip.
  bool dot(int32_t row, int32_t col) const {
    if (row < 0 || row >= strip_rows || col < 0 || col >= geo.cols) return false;
    return (bits[static_cast<size_t>(row >> 3) * static_cast<size_t>(geo.cols8) +
                 static_cast<size_t>(col)] >> (row & 7)) & 1;
  }

  // Rows of strip rows row0 .. row0 + count - 1 (count <= 8) at column col,
  // row0 in bit 0; rows at or beyond `limit` count as empty.
  uint32_t column_bits(int32_t row0, int count, int32_t limit, int32_t col) const;

  void clear();
  // Rows of the page still to print in the current strip.
  int32_t rows_in_strip() const;

  // The page rows and columns whose dots land in the current strip
  // (half-open ranges); drawing may skip everything else.
  struct Span {
    int64_t lo, hi;
  };
  Span live_rows() const {
    return geo.rotate ? Span{0, geo.page_rows} : Span{strip_start, int64_t{strip_start} + strip_rows};
  }
  Span live_cols() const {
    return geo.rotate ? Span{strip_start, int64_t{strip_start} + strip_rows} : Span{0, geo.page_cols};
  }
};

// Sizes the strip to the memory allowed (limit_bytes 0 = no limit) and
// allocates it. Returns 0, or -1 with *missing set to the bytes that could
// not be had (for the "More memory" message).
int prepare_bitmap(const PageGeometry& geo, int64_t limit_bytes, PageBitmap& page,
                   int64_t* missing);

}  // namespace rastik
