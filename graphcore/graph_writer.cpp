/*
 * Builds a graph file as a growing byte vector: each record method appends a code byte and then
 * its fields, and returns the object so that calls can be chained. Record fields all go through
 * byte and word, so the byte order fixed in the constructor holds for every word. The end record
 * is not added by save, which writes whatever bytes are held, so a complete graph needs a call of
 * end first.
 */
#include "graphcore/graph_writer.h"

#include "platform/files.h"

namespace graphcore {

GraphWriter::GraphWriter(int rows, int columns, bool least_first, bool header)
    : least_first_(least_first) {
  if (header) {
    bytes_.assign(kGraphMagic, kGraphMagic + 3);
    bytes_.push_back(least_first ? kLeastSignificantFirst : kMostSignificantFirst);
  }
  byte(0);
  word(rows);
  word(columns);
}

GraphWriter& GraphWriter::byte(int value) {
  bytes_.push_back(static_cast<std::uint8_t>(value & 0xFF));
  return *this;
}

// Keeps the low 16 bits, so -1 is stored as 0xFFFF. With the least significant byte first, 23063
// (0x5A17) becomes 0x17, 0x5A.
GraphWriter& GraphWriter::word(int value) {
  auto w = static_cast<std::uint16_t>(value);
  if (least_first_) {
    byte(w & 0xFF);
    byte(w >> 8);
  } else {
    byte(w >> 8);
    byte(w & 0xFF);
  }
  return *this;
}

GraphWriter& GraphWriter::window(int r1, int c1, int r2, int c2, int dots_only, int border) {
  byte(kRecordWindow).word(r1).word(c1).word(r2).word(c2);
  return byte(dots_only).byte(border);
}

GraphWriter& GraphWriter::symbol(int r, int c, int number) {
  // The number shares the code byte: 5 gives 0x25. The mask keeps larger numbers out of the next
  // record's codes.
  return byte(kRecordSymbol + (number & 0x0F)).word(r).word(c);
}

GraphWriter& GraphWriter::sized_symbol(int r, int c, int size, int number) {
  return byte(kRecordSizedSymbol + (number & 0x0F)).word(r).word(c).word(size);
}

GraphWriter& GraphWriter::line(int r1, int c1, int r2, int c2, int style) {
  return byte(kRecordLine).word(r1).word(c1).word(r2).word(c2).byte(style);
}

GraphWriter& GraphWriter::text(int r, int c, int direction, int alignment, std::string_view text) {
  // With the terminating zero the stored length is at most 255, the largest value its single byte
  // holds.
  if (text.size() > 254) text = text.substr(0, 254);
  byte(kRecordText).word(r).word(c).byte(direction).byte(alignment);
  byte(static_cast<int>(text.size()) + 1);
  for (char ch : text) byte(static_cast<unsigned char>(ch));
  return byte(0);
}

GraphWriter& GraphWriter::text_size(int height, int width) {
  return byte(kRecordTextSize).word(height).word(width);
}

GraphWriter& GraphWriter::shaded_box(int r1, int c1, int r2, int c2, int shade) {
  return byte(kRecordShadedBox).word(r1).word(c1).word(r2).word(c2).byte(shade);
}

GraphWriter& GraphWriter::pie_slice(int r, int c, int radius, int start, int end, int shade) {
  return byte(kRecordPieSlice).word(r).word(c).word(radius).word(start).word(end).byte(shade);
}

GraphWriter& GraphWriter::pen(int pen) { return byte(kRecordPen).byte(pen); }

GraphWriter& GraphWriter::end() { return byte(kRecordEnd); }

int GraphWriter::save(std::string_view name) const {
  platform::File file;
  int rc = platform::create_file(name, file);
  if (rc != 0) return rc;
  rc = platform::write_file(file, bytes_.data(), bytes_.size(), nullptr);
  // The file is closed even after a failed write, and the write error is the one reported.
  int closed = platform::close_file(file);
  return rc != 0 ? rc : closed;
}

}  // namespace graphcore
