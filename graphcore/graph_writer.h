// Builds graph files in memory, record by record (tests, and any program
// that writes graphs). Words are written in the byte order chosen at the
// start.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "graphcore/graph_records.h"

namespace graphcore {

class GraphWriter {
 public:
  // Starts a graph with the header (magic, byte-order byte, reserved zero)
  // and the frame extents. With header false only the reserved byte and
  // the extents are written, as read with the header skipped.
  explicit GraphWriter(int rows = 23063, int columns = 32000, bool least_first = true,
                       bool header = true);

  GraphWriter& window(int r1, int c1, int r2, int c2, int dots_only = 0, int border = 0);
  GraphWriter& symbol(int r, int c, int number);
  GraphWriter& sized_symbol(int r, int c, int size, int number);
  GraphWriter& line(int r1, int c1, int r2, int c2, int style = 0);
  // The stored length includes the terminating zero, as the writer of the
  // interpreter stores it; text longer than 254 bytes is cut.
  GraphWriter& text(int r, int c, int direction, int alignment, std::string_view text);
  GraphWriter& text_size(int height, int width);
  GraphWriter& shaded_box(int r1, int c1, int r2, int c2, int shade);
  GraphWriter& pie_slice(int r, int c, int radius, int start, int end, int shade);
  GraphWriter& pen(int pen);
  GraphWriter& end();

  // Raw pieces, for building malformed files.
  GraphWriter& byte(int value);
  GraphWriter& word(int value);

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  // Forgets the bytes so far (passed on elsewhere); the records go on.
  void clear_bytes() { bytes_.clear(); }

  // Writes the bytes to a file (created or replaced). 0 or a platform error.
  int save(std::string_view name) const;

 private:
  std::vector<std::uint8_t> bytes_;
  bool least_first_;
};

}  // namespace graphcore
