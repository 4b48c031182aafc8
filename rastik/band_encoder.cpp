/*
 * Turns the rows of a page bitmap into the printer's byte stream, band by band. print_strip hands
 * each band to column_band or row_band, which find the last position with a dot, open the line
 * with line_head, pass the dots through data_byte and close with line_end. Data bytes go through
 * send, which may hold back a run of equal bytes, while heads and postfixes go directly to the
 * writer, so line_end must flush the run first.
 */
#include "rastik/band_encoder.h"

#include <cstdio>

#include "graphcore/break_state.h"
#include "rastik/count_format.h"

namespace rastik {

namespace {

// Count formats of scheme byte 3.
constexpr int kCountDecimal = 0;
constexpr int kCountBinary = 1;
constexpr int kCountNone = 2;
constexpr int kCountFormatted = 3;

// Holds each byte with its bits in reverse order, computed at compile time: 0x06 becomes 0x60.
struct ReverseTable {
  uint8_t v[256];
  constexpr ReverseTable() : v() {
    for (int i = 0; i < 256; ++i) {
      int r = 0;
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) r |= 1 << (7 - b);
      v[i] = static_cast<uint8_t>(r);
    }
  }
};
constexpr ReverseTable kReverse;

}  // namespace

BandEncoder::BandEncoder(const PrinterControl& control, OutputWriter& out)
    : c_(control), out_(out) {
  dots_ = c_.scheme[6] ? c_.scheme[6] : 8;
  // The fallback for zero also keeps the chunk width, a divisor in row_band, from being zero.
  bytes_ = c_.scheme[5] ? c_.scheme[5] : 1;
  reverse_ = c_.scheme[1] == 1;
  // The test for a non-empty prefix is what lets data_byte read its first byte.
  doubling_ = c_.scheme[3] == kCountNone && c_.scheme[4] != 0 && !c_.lprefix.empty();
  PageGeometry g = page_geometry(1, 1, false, c_.scheme);
  band_height_ = g.band_height;
}

void BandEncoder::send(uint8_t v) {
  if (!c_.has_dupesc) {
    out_.emit(v);
    return;
  }
  if (run_count_ > 0 && v == run_byte_) {
    // The count is sent as one byte, so 300 equal bytes go out as runs of 255 and 45.
    if (run_count_ < 255) {
      ++run_count_;
      return;
    }
    flush_run();
  } else if (run_count_ > 0) {
    flush_run();
  }
  run_byte_ = v;
  run_count_ = 1;
}

void BandEncoder::flush_run() {
  // Runs shorter than four are sent plainly; longer ones become the escape without its first byte,
  // the count and the byte.
  if (run_count_ >= 4) {
    for (size_t i = 1; i < c_.dupesc.size(); ++i) out_.emit(uint8_t(c_.dupesc[i]));
    out_.emit(static_cast<uint8_t>(run_count_));
    out_.emit(run_byte_);
  } else {
    for (int i = 0; i < run_count_; ++i) out_.emit(run_byte_);
  }
  run_count_ = 0;
}

void BandEncoder::data_byte(uint32_t dots) {
  uint8_t v = static_cast<uint8_t>((dots + c_.scheme[9]) & 0xFF);
  send(v);
  // The comparison uses the value after the offset is added, which is the one sent.
  if (doubling_ && v == uint8_t(c_.lprefix[0])) send(v);
}

void BandEncoder::line_head(int32_t count) {
  const int width = c_.scheme[4];
  switch (c_.scheme[3]) {
    case kCountDecimal: {
      out_.emit(c_.lprefix);
      char text[48];
      // A width of 5 turns 42 into 00042; the cap of 40 keeps the text inside the buffer.
      if (width != 0)
        std::snprintf(text, sizeof text, "%0*d", width > 40 ? 40 : width, int(count));
      else
        std::snprintf(text, sizeof text, "%d", int(count));
      out_.emit(std::string(text));
      break;
    }
    case kCountBinary:
      out_.emit(c_.lprefix);
      out_.emit(static_cast<uint8_t>(count & 0xFF));
      // The low byte goes first: 300 is sent as 44, then 1.
      if (width >= 2) out_.emit(static_cast<uint8_t>((count >> 8) & 0xFF));
      break;
    case kCountFormatted:
      out_.emit(format_count(reinterpret_cast<const uint8_t*>(c_.lprefix.data()),
                             c_.lprefix.size(), count, 39));
      break;
    default:
      out_.emit(c_.lprefix);
      break;
  }
}

void BandEncoder::line_end() {
  if (c_.has_dupesc) flush_run();
  out_.emit(c_.lpostfix);
}

uint32_t BandEncoder::column_byte(const PageBitmap& page, int32_t row0, int32_t limit,
                                  int32_t col) const {
  // The bitmap packs eight rows into a byte with the top row in bit 0, so an aligned group is read
  // whole. A group that crosses the limit goes dot by dot instead, leaving the rows past it blank.
  if (dots_ == 8 && (row0 & 7) == 0 && row0 + 8 <= limit && row0 + 8 <= page.strip_rows) {
    uint8_t b = page.bits[size_t(row0 >> 3) * size_t(page.geo.cols8) + size_t(col)];
    return reverse_ ? kReverse.v[b] : b;
  }
  // Only eight dots fit a byte: the first eight rows, or with reversal the
  // last eight, which end up in the low bits.
  const int n = dots_ < 8 ? dots_ : 8;
  uint32_t v = 0;
  for (int j = 0; j < n; ++j) {
    // With 12 dots and reversal, bits 0 to 7 take rows row0 + 11 down to row0 + 4.
    int32_t r = reverse_ ? row0 + dots_ - 1 - j : row0 + j;
    if (r < limit && page.dot(r, col)) v |= 1u << j;
  }
  return v;
}

uint32_t BandEncoder::row_byte(const PageBitmap& page, int32_t row, int32_t col0) const {
  const int n = dots_ < 8 ? dots_ : 8;
  uint32_t v = 0;
  if (dots_ == 8 && col0 + 8 <= page.geo.cols && row < page.strip_rows) {
    const uint8_t* p = &page.bits[size_t(row >> 3) * size_t(page.geo.cols8) + size_t(col0)];
    const int bit = row & 7;
    // The same row bit is gathered from eight neighbouring column bytes, the leftmost landing in
    // bit 7.
    for (int t = 0; t < 8; ++t) v |= uint32_t((p[t] >> bit) & 1) << (7 - t);
    return reverse_ ? kReverse.v[v] : v;
  }
  for (int j = 0; j < n; ++j) {
    // Bit j holds column col0 + D - 1 - j (leftmost dot highest), or with
    // reversal column col0 + j.
    int32_t col = reverse_ ? col0 + j : col0 + dots_ - 1 - j;
    if (page.dot(row, col)) v |= 1u << j;
  }
  return v;
}

void BandEncoder::column_band(const PageBitmap& page, int32_t y, int32_t rows) {
  const int32_t width = page.geo.cols;
  int32_t last = -1;
  for (int32_t x = width - 1; x >= 0 && last < 0; --x)
    for (int i = 0; i < bytes_; ++i)
      if (column_byte(page, y + i * dots_, rows, x) != 0) {
        last = x;
        break;
      }
  // A blank band sends no line, only the prefix and postfix from print_strip.
  if (last < 0) return;
  line_head(last + 1);
  for (int32_t x = 0; x <= last; ++x)
    for (int i = 0; i < bytes_; ++i) data_byte(column_byte(page, y + i * dots_, rows, x));
  line_end();
}

void BandEncoder::row_band(const PageBitmap& page, int32_t y, int32_t rows) {
  const int32_t chunk = dots_ * bytes_;
  // Rounded up so that a partly filled chunk at the right edge is sent: 100 columns in chunks of 8
  // make 13.
  const int32_t chunks = (page.geo.cols + chunk - 1) / chunk;
  // The last band of the page sends one row past its end, which is empty.
  const int32_t count = y + band_height_ > rows ? rows - y + 1 : band_height_;
  for (int32_t j = 0; j < count; ++j) {
    const int32_t row = y + j;
    // With 100 rows and bands of 24, the band at 96 sends 5 lines; the fifth is row 100, which
    // must not be looked up in the bitmap.
    const bool beyond = row >= rows;
    int32_t last = -1;
    for (int32_t k = chunks - 1; k >= 0 && last < 0 && !beyond; --k)
      for (int i = 0; i < bytes_; ++i)
        if (row_byte(page, row, k * chunk + i * dots_) != 0) {
          last = k;
          break;
        }
    // Blank rows still send a head, with count 0. The count is in chunks, not bytes: with 3 bytes
    // a chunk, a count of 5 precedes 15 data bytes before any doubling or run packing.
    line_head(last + 1);
    for (int32_t k = 0; k <= last; ++k)
      for (int i = 0; i < bytes_; ++i) data_byte(row_byte(page, row, k * chunk + i * dots_));
    line_end();
  }
}

int BandEncoder::print_strip(const PageBitmap& page, int32_t rows) {
  const bool column_mode = c_.scheme[0] != 0;
  const int32_t height = column_mode ? dots_ * bytes_ : band_height_;
  for (int32_t y = 0; y < rows; y += height) {
    // Checked only between bands, so a stop never leaves a band without its postfix.
    if (graphcore::run_interrupted()) return 1;
    out_.emit(c_.prefix);
    if (column_mode)
      column_band(page, y, rows);
    else
      row_band(page, y, rows);
    out_.emit(c_.postfix);
  }
  // An interrupt during the last band is reported too, although the whole strip has been emitted.
  return graphcore::run_interrupted() ? 1 : 0;
}

}  // namespace rastik
