/*
 * Serves bytes one at a time from a file or an in-memory text through a single buffer. get_byte
 * hands out what is buffered and calls refill when that runs out. A text is loaded whole when
 * attached, so its first refill is already the end. A failure stays in the reader's error and
 * stops later refills until the reader is attached again.
 */
#include "graphcore/byte_reader.h"

#include <cstring>
#include <new>

#include "graphcore/break_state.h"

namespace graphcore {

namespace {

// Runs before either attach function allocates, so a failed allocation leaves an empty reader
// instead of the previous data.
void reset(ByteReader& reader, std::string_view name, EndStyle style) {
  reader.file = platform::File{};
  reader.from_text = false;
  reader.buffer.reset();
  reader.capacity = 0;
  reader.valid = 0;
  reader.next = 0;
  reader.end_of_data = false;
  reader.marked = false;
  reader.file_offset = 0;
  reader.name.assign(name);
  reader.style = style;
  reader.error = 0;
}

bool fail(ByteReader& reader) {
  reader.error = kPrematureEndCode;
  return false;
}

// Fills the buffer again; false at a premature end.
bool refill(ByteReader& reader) {
  if (reader.error != 0) return false;
  if (reader.from_text || reader.end_of_data) return fail(reader);
  // Bytes already buffered are still served after a device error; only the next read is refused.
  if (reader.style == EndStyle::marked && dos_error_count() != 0) return fail(reader);
  std::size_t got = 0;
  int rc = platform::read_file(reader.file, reader.buffer.get(), reader.capacity, &got);
  // A failed read counts as no bytes and so becomes a premature end.
  if (rc != 0) got = 0;
  reader.file_offset += static_cast<std::int64_t>(got);
  reader.valid = got;
  reader.next = 0;
  if (got == 0) return fail(reader);
  // With a capacity of 128, a 300-byte file arrives as 128, 128 and 44 bytes. The last is short,
  // so the marker goes to index 44 and valid becomes 45, while file_offset stays at 300.
  if (got < reader.capacity) {
    reader.end_of_data = true;
    // The buffer has one spare byte for the marker.
    if (reader.style == EndStyle::marked && reader.buffer[got - 1] != kEndOfDataByte) {
      reader.buffer[reader.valid++] = kEndOfDataByte;
      reader.marked = true;
    }
  }
  return true;
}

}  // namespace

int attach_file(ByteReader& reader, platform::File file, std::string_view name, std::size_t size,
                EndStyle style) {
  reset(reader, name, style);
  if (size == 0) size = 128;
  reader.buffer.reset(new (std::nothrow) std::uint8_t[size + 1]);
  if (!reader.buffer) return -1;
  reader.capacity = size;
  reader.file = file;
  std::int64_t at = 0;
  // The file may be attached partway through, so positions count from where it stands, or from 0
  // if that cannot be told.
  if (platform::tell_file(reader.file, &at) == 0) reader.file_offset = at;
  return 0;
}

int attach_text(ByteReader& reader, std::string_view text, std::string_view name, EndStyle style) {
  reset(reader, name, style);
  reader.buffer.reset(new (std::nothrow) std::uint8_t[text.size() + 1]);
  if (!reader.buffer) return -1;
  // An empty view may hold a null pointer, which memcpy must not be given.
  if (!text.empty()) std::memcpy(reader.buffer.get(), text.data(), text.size());
  reader.capacity = text.size();
  reader.valid = text.size();
  reader.from_text = true;
  reader.file_offset = static_cast<std::int64_t>(text.size());
  return 0;
}

int get_byte(ByteReader& reader) {
  if (reader.next >= reader.valid && !refill(reader)) return kEndOfData;
  return reader.buffer[reader.next++];
}

void put_back(ByteReader& reader) {
  // After a failed get_byte nothing is stepped back, since that would serve an old byte again.
  if (reader.next > 0 && reader.error == 0) --reader.next;
}

int read_bytes(ByteReader& reader, std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    int b = get_byte(reader);
    if (b < 0) return kEndOfData;
    out[i] = static_cast<std::uint8_t>(b);
  }
  return 0;
}

bool holds_carriage_return(ByteReader& reader) {
  const std::uint8_t* buffered = reader.buffer.get() + reader.next;
  if (std::memchr(buffered, '\r', reader.valid - reader.next) != nullptr) return true;
  if (reader.from_text || reader.end_of_data) return false;
  std::int64_t start = 0;
  // The scan reads the file directly into its own chunk, so the buffer and file_offset stay as
  // they were and only the file position needs restoring.
  if (platform::seek_file(reader.file, 0, platform::SeekFrom::current, &start) != 0) return true;
  bool found = false;
  std::uint8_t chunk[4096];
  for (;;) {
    std::size_t got = 0;
    if (platform::read_file(reader.file, chunk, sizeof chunk, &got) != 0 || got == 0) break;
    if (std::memchr(chunk, '\r', got) != nullptr) {
      found = true;
      break;
    }
  }
  std::int64_t back = 0;
  if (platform::seek_file(reader.file, start, platform::SeekFrom::start, &back) != 0) return true;
  return found;
}

std::int64_t input_position(const ByteReader& reader) {
  std::size_t unread = reader.valid - reader.next;
  // With 44 file bytes and a marker buffered, valid is 45: before any read the position is 44 - 44
  // = 0, not -1.
  if (reader.marked && unread > 0) --unread;
  return reader.file_offset - static_cast<std::int64_t>(unread);
}

}  // namespace graphcore
