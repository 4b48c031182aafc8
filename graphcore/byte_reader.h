// Buffered byte reader for every input of the utilities: graph files,
// device files and the command line.
//
// Two end-of-data styles exist. The marked style (the dot-matrix utility)
// appends one end-of-data byte 0x1A after the last buffer-full of a file
// (unless the data already ends with one) and treats reading past it, or
// reading while a device error is counted, as a premature end. The plain
// style (the plotter utility) appends nothing and ignores device errors.
// A premature end is not a crash: the call returns kEndOfData and the
// reader keeps kPrematureEndCode as its error until it is attached again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace graphcore {

inline constexpr int kEndOfDataByte = 0x1A;
inline constexpr int kPrematureEndCode = 99;
inline constexpr int kNoBufferCode = 299;
inline constexpr int kEndOfData = -1;  // what get_byte returns past the end

enum class EndStyle { marked, plain };

struct ByteReader {
  platform::File file;        // not owned; the caller closes it
  bool from_text = false;     // an in-memory text, already at its end
  std::unique_ptr<std::uint8_t[]> buffer;
  std::size_t capacity = 0;   // bytes requested per read
  std::size_t valid = 0;      // bytes in the buffer
  std::size_t next = 0;       // index of the next unread byte
  bool end_of_data = false;   // the last read came up short
  bool marked = false;        // the buffer ends with an appended 0x1A
  std::int64_t file_offset = 0;  // offset just after the bytes read so far
  std::string name;           // "input", "device", ...
  EndStyle style = EndStyle::marked;
  int error = 0;              // kPrematureEndCode once data ran out
};

// Attaches an open file. A size of 0 asks for 128 bytes. Returns 0, or -1
// when the buffer cannot be allocated (the caller reports "No I/O buffer").
int attach_file(ByteReader& reader, platform::File file, std::string_view name,
                std::size_t size, EndStyle style = EndStyle::marked);
// Attaches an in-memory text: its bytes and nothing more.
int attach_text(ByteReader& reader, std::string_view text, std::string_view name,
                EndStyle style = EndStyle::marked);

// The next byte (0-255), or kEndOfData after a premature end.
int get_byte(ByteReader& reader);
// Puts the byte just read back (once; after a successful get_byte).
void put_back(ByteReader& reader);
// Reads n bytes into out; 0, or kEndOfData (then the bytes are incomplete).
int read_bytes(ByteReader& reader, std::uint8_t* out, std::size_t n);
// Whether the unread data hold a carriage return anywhere. A text file
// without one ends its lines with line feeds alone. A file is scanned and
// put back where it was; one that cannot seek counts as holding one.
bool holds_carriage_return(ByteReader& reader);
// Offset in the file of the next unread byte: the file's offset less the
// file bytes still unread in the buffer (an appended end byte is not one).
std::int64_t input_position(const ByteReader& reader);

}  // namespace graphcore
