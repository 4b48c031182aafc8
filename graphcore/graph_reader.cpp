/*
 * Decodes a graph stream into calls on a GraphRenderer. read_graph settles the byte order, passes
 * on the frame extents, then loops: one code byte, that record's fields, one renderer call.
 * WordReader fetches everything after the header, and its false result becomes kGraphPrematureEnd.
 * A record's fields are all read before its call, so a truncated record draws nothing.
 */
#include "graphcore/graph_reader.h"

#include <cstdio>

#include "graphcore/break_state.h"
#include "graphcore/names.h"

namespace graphcore {

namespace {

struct WordReader {
  ByteReader& reader;
  bool least_first;

  // False at a premature end.
  bool word(int& value) {
    int a = get_byte(reader);
    if (a < 0) return false;
    int b = get_byte(reader);
    if (b < 0) return false;
    // Bytes FE FF give -2 when the least significant comes first and -257 otherwise; the 16-bit
    // cast supplies the sign.
    unsigned w = least_first ? static_cast<unsigned>(a | (b << 8)) : static_cast<unsigned>((a << 8) | b);
    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(w));
    return true;
  }
  bool byte(int& value) {
    value = get_byte(reader);
    return value >= 0;
  }
  bool words(int* values, int n) {
    for (int i = 0; i < n; ++i) {
      if (!word(values[i])) return false;
    }
    return true;
  }
};

int read_text(WordReader& in, GraphRenderer& renderer, const GraphReadOptions& options) {
  int v[2], direction, alignment, length;
  if (!in.words(v, 2) || !in.byte(direction) || !in.byte(alignment) || !in.byte(length)) {
    return kGraphPrematureEnd;
  }
  // The limit counts a terminator, so 100 keeps 99 characters, and a limit of 1 or less keeps
  // none. The length byte cannot exceed 255, so the buffer holds even with a larger limit.
  int keep = options.text_limit - 1;
  if (keep < 0) keep = 0;
  char text[256];
  int kept = 0;
  bool ended = false;
  for (int i = 0; i < length; ++i) {
    int ch;
    if (!in.byte(ch)) return kGraphPrematureEnd;
    // A zero byte ends the kept text, but the loop reads on to the stated length so that the next
    // record starts in the right place: A, B, 0, C with length 4 yields "AB".
    if (ch == 0) ended = true;
    if (ended || kept >= keep) continue;
    if (options.nozero && ch == '0') ch = 'O';
    text[kept++] = static_cast<char>(ch);
  }
  // The byte is read unsigned, so values from 128 to 255 all become kAlignStart.
  renderer.text(v[0], v[1], direction, alignment > 127 ? kAlignStart : alignment,
                std::string_view(text, static_cast<std::size_t>(kept)));
  return kGraphOk;
}

}  // namespace

int read_graph(ByteReader& reader, GraphRenderer& renderer, const GraphReadOptions& options) {
  WordReader in{reader, true};
  if (options.header_choice == 0) {
    std::uint8_t header[4];
    if (read_bytes(reader, header, 4) != 0) return kGraphPrematureEnd;
    if (header[0] != kGraphMagic[0] || header[1] != kGraphMagic[1] || header[2] != kGraphMagic[2]) {
      return kGraphBadHeader;
    }
    // Any fourth byte other than kLeastSignificantFirst selects the opposite order; it is not
    // rejected.
    in.least_first = header[3] == kLeastSignificantFirst;
  } else {
    // No bytes are consumed here, so the stream must already stand at the reserved byte.
    in.least_first = options.header_choice == 1;
  }
  int reserved;
  if (!in.byte(reserved)) return kGraphPrematureEnd;
  if (reserved != 0) return kGraphNotInFormat;
  int extent[2];
  if (!in.words(extent, 2)) return kGraphPrematureEnd;
  renderer.set_frame(extent[0], extent[1]);

  while (true) {
    // A stop returns the same code as a normal end, so a caller that must tell them apart has to
    // ask run_interrupted.
    if (run_interrupted()) return kGraphOk;
    int code;
    if (!in.byte(code)) return kGraphPrematureEnd;
    if (options.trace != nullptr) print(*options.trace, "i=%02x ", code);
    // Sized for the largest records: five words for a pie slice, two bytes for a window.
    int v[5], b[2];
    if (code == kRecordEnd) return kGraphOk;
    if (code == kRecordWindow) {
      if (!in.words(v, 4) || !in.byte(b[0]) || !in.byte(b[1])) return kGraphPrematureEnd;
      renderer.window(v[0], v[1], v[2], v[3], b[0], b[1]);
    } else if (code >= kRecordSymbol && code <= kRecordSymbol + 0x0F) {
      if (!in.words(v, 2)) return kGraphPrematureEnd;
      renderer.symbol(v[0], v[1], code - kRecordSymbol);
    } else if (code == kRecordLine) {
      if (!in.words(v, 4) || !in.byte(b[0])) return kGraphPrematureEnd;
      renderer.line(v[0], v[1], v[2], v[3], b[0]);
    } else if (code == kRecordText) {
      int rc = read_text(in, renderer, options);
      if (rc != 0) return rc;
    } else if (code == kRecordTextSize) {
      if (!in.words(v, 2)) return kGraphPrematureEnd;
      renderer.text_size(v[0], v[1]);
    } else if (code >= kRecordSizedSymbol && code <= kRecordSizedSymbol + 0x0F) {
      if (!in.words(v, 3)) return kGraphPrematureEnd;
      renderer.sized_symbol(v[0], v[1], v[2], code - kRecordSizedSymbol);
    } else if (code == kRecordShadedBox) {
      if (!in.words(v, 4) || !in.byte(b[0])) return kGraphPrematureEnd;
      // Corners may be stored in either order: (50, 10) and (20, 40) reach the renderer as rows 20
      // to 50 and columns 10 to 40.
      int r1 = v[0] < v[2] ? v[0] : v[2], r2 = v[0] < v[2] ? v[2] : v[0];
      int c1 = v[1] < v[3] ? v[1] : v[3], c2 = v[1] < v[3] ? v[3] : v[1];
      renderer.shaded_box(r1, c1, r2, c2, b[0]);
    } else if (code == kRecordPieSlice) {
      if (!in.words(v, 5) || !in.byte(b[0])) return kGraphPrematureEnd;
      renderer.pie_slice(v[0], v[1], v[2], v[3], v[4], b[0]);
    } else if (code == kRecordPen) {
      if (!in.byte(b[0])) return kGraphPrematureEnd;
      renderer.pen(b[0]);
    } else {
      // Records carry no overall length, so an unknown code cannot be skipped and ends the read.
      return kGraphNotInFormat;
    }
  }
}

std::string graph_format_message(int result, std::int64_t position) {
  std::string text = "File not in Korex release 2 .gph format";
  if (position > 4) {
    char at[40];
    std::snprintf(at, sizeof at, " (at %lld)", static_cast<long long>(position));
    text += at;
  }
  text += ".\n";
  if (result == kGraphBadHeader) text += "(Use old driver to print image)\n";
  return text;
}

std::string graph_format_message_short(int result) {
  std::string text = "\nFile not Korex release 2 .gph format.\n";
  if (result == kGraphBadHeader) text += "(Use old driver to print image)\n";
  return text;
}

int open_graph_file(std::string& name, platform::File& file) {
  // The name is changed in place even if the open then fails, so the caller's message can show the
  // normalised name.
  if (normalize_name(name, "GPH") < 0) return platform::kInvalidName;
  return platform::open_read(name, file);
}

}  // namespace graphcore
