// Turns strips of the page bitmap into printer graphics lines.
//
// Column mode (print heads with pins): a line is one pass of the head and
// each data byte a column of vertically adjacent dots. Row mode (raster
// printers): a line is one row of dots cut into chunks of bytes. Every line
// starts with a head that may carry its count, and ends with the layout's
// line end; runs of equal data bytes may be compressed.
#pragma once

#include <cstdint>
#include <string>

#include "rastik/output_writer.h"
#include "rastik/page_bitmap.h"

namespace rastik {

// The byte sequences and graphics scheme of a layout, as the job sends them.
struct PrinterControl {
  std::string initialize, reset, prefix, postfix, lprefix, lpostfix, eject, auxinit;
  std::string setcopies, dupesc;
  bool has_setcopies = false;
  bool has_dupesc = false;
  uint8_t scheme[10] = {};
};

class BandEncoder {
 public:
  BandEncoder(const PrinterControl& control, OutputWriter& out);

  // Sends the bands of strip rows 0 .. rows - 1. Stops early (returning 1)
  // when the run is canceled or a device error was counted; else 0.
  int print_strip(const PageBitmap& page, int32_t rows);

  // Parts of a line, exposed for tests.
  void line_head(int32_t count);
  void line_end();
  void data_byte(uint32_t dots);

 private:
  void column_band(const PageBitmap& page, int32_t y, int32_t rows);
  void row_band(const PageBitmap& page, int32_t y, int32_t rows);
  uint32_t column_byte(const PageBitmap& page, int32_t row0, int32_t limit, int32_t col) const;
  uint32_t row_byte(const PageBitmap& page, int32_t row, int32_t col0) const;
  void send(uint8_t v);
  void flush_run();

  const PrinterControl& c_;
  OutputWriter& out_;
  int dots_;         // D: dots per data byte
  int bytes_;        // N: data bytes per column or chunk
  bool reverse_;
  bool doubling_;    // count format 2: data bytes equal to the head are doubled
  int32_t band_height_;
  uint8_t run_byte_ = 0;
  int run_count_ = 0;
};

}  // namespace rastik
