// Reader of graph files: checks the header, decodes each record and hands
// it to the renderer of the utility.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "graphcore/byte_reader.h"
#include "graphcore/graph_records.h"
#include "graphcore/text_sink.h"

namespace graphcore {

// What the renderer does with each record. Coordinates are frame units as
// stored; sizes (sized symbols, pie radii) too: converting them with the row
// scale of the current mapping is left to the renderer.
class GraphRenderer {
 public:
  virtual ~GraphRenderer() = default;
  // The frame extents; the renderer starts with logical pen 1, dots-only off
  // and its default character size.
  virtual void set_frame(int rows, int columns) = 0;
  virtual void window(int r1, int c1, int r2, int c2, int dots_only, int border) = 0;
  virtual void symbol(int r, int c, int number) = 0;
  virtual void sized_symbol(int r, int c, int size, int number) = 0;
  virtual void line(int r1, int c1, int r2, int c2, int style) = 0;
  // alignment is 0, a positive value (end at the point) or kAlignStart.
  virtual void text(int r, int c, int direction, int alignment, std::string_view text) = 0;
  virtual void text_size(int height, int width) = 0;
  // Corners ordered: r1 <= r2, c1 <= c2.
  virtual void shaded_box(int r1, int c1, int r2, int c2, int shade) = 0;
  virtual void pie_slice(int r, int c, int radius, int start, int end, int shade) = 0;
  virtual void pen(int pen) = 0;
};

// Results of read_graph (never renumbered).
inline constexpr int kGraphOk = 0;             // end record, or stopped by a break
inline constexpr int kGraphNotInFormat = -1;   // a record or the reserved byte is wrong
inline constexpr int kGraphBadHeader = -2;     // missing header or another release
inline constexpr int kGraphPrematureEnd = -3;  // the data ran out inside a record

// Text bytes kept per text record, the terminator included; longer texts
// are read whole (the stream stays in step) and cut to this.
inline constexpr int kTextLimit = 100;

struct GraphReadOptions {
  // 0 reads the header; 1 skips it, words least significant byte first;
  // 2 or more skip it, words most significant byte first.
  int header_choice = 0;
  bool nozero = false;             // draw the digit 0 as the letter O
  TextSink* trace = nullptr;       // "i=%02x " per record code when set
  int text_limit = kTextLimit;
};

// Reads one graph from the reader's current position. Between records it
// stops (returning kGraphOk) when the run is canceled or a device error was
// counted (break_state.h).
int read_graph(ByteReader& reader, GraphRenderer& renderer, const GraphReadOptions& options = {});

// The messages of a graph file not in the format. The long form shows the
// position (when greater than 4) and the old-driver hint for a bad header;
// the short form is the plotter utility's.
std::string graph_format_message(int result, std::int64_t position);
std::string graph_format_message_short(int result);

// Opens a graph file for reading: the name gets the default extension
// "GPH" when it has none; name is updated to the normalised name. Returns
// 0, or the platform error (the caller reports "Unable to open").
int open_graph_file(std::string& name, platform::File& file);

}  // namespace graphcore
