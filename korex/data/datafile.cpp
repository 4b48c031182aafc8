/*
 * Reads and writes data sets in one binary layout: header, types, names, sort list, formats,
 * value-label names, variable labels, packed records and, if wanted, value-label sets.
 * load_data_file replaces the data in memory with a file, store_data_file writes them out, and
 * UsingFile walks through a second file record by record beside the data in memory. The sections
 * carry no markers, so a source has to be read strictly in this order, and each reader must leave
 * it exactly at the start of the next section. Both ways in share read_header, read_tables and the
 * label readers, and they change the DataSet and the block store held by the interpreter. With
 * UsingFile, open comes first, then the records through next, and the value labels only after the
 * last record.
 */
#include "korex/data/datafile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "korex/interp/interp.h"
#include "korex/interp/macros.h"
#include "korex/interp/messages.h"
#include "platform/devices.h"
#include "platform/interrupt.h"
#include "platform/workers.h"

namespace korex {

namespace {

// 10 bytes of fixed fields and the 32-byte label. The old header is 2 bytes shorter because its
// observation count takes 2 bytes instead of 4.
constexpr int kNewHeaderBytes = 42;
constexpr int kOldHeaderBytes = 40;
// 8 characters and a NUL; used for variable names and for the names of value-label sets in the
// tables.
constexpr int kNameField = 9;
constexpr int kFormatField = 7;
constexpr int kLabelField = 32;
constexpr int kSetHeadBytes = 12;  // n and the 10-byte set name
constexpr int kSetNameField = 10;
constexpr int kErrNotKorexFormat = 610;
constexpr int kErrDiskFull = 699;

bool is_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

// Here swapped means high byte first. The bytes 01 02 give 258 when swapped and 513 when not.
uint16_t get16(const uint8_t* p, bool swapped) {
  return swapped ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

uint32_t get32(const uint8_t* p, bool swapped) {
  if (swapped) return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

void put16(uint8_t* p, uint16_t x) {
  p[0] = uint8_t(x);
  p[1] = uint8_t(x >> 8);
}

void put32(uint8_t* p, uint32_t x) {
  for (int k = 0; k < 4; ++k) p[k] = uint8_t(x >> (8 * k));
}

// Copies a NUL-padded field into a NUL-terminated text of at most `keep`
// characters, clearing everything after the text.
void copy_field(char* dest, const uint8_t* field, size_t field_bytes, size_t keep) {
  // dest needs keep + 1 bytes, as the clearing below covers all of them. The field itself may lack
  // a NUL; the smaller of the two sizes bounds the search.
  size_t n = strnlen(reinterpret_cast<const char*>(field), std::min(field_bytes, keep));
  std::memset(dest, 0, keep + 1);
  std::memcpy(dest, field, n);
}

bool read_exact(ByteSource& src, void* dest, size_t n) { return src.read(dest, n) == n; }

// Cells wider than one byte of a file written in the other byte order.
void reverse_cells(uint8_t* record, const std::vector<FileVariable>& vars) {
  // The record must be packed as in the file, each cell directly after the one before, because the
  // offsets are summed from the type widths. Strings and single bytes have no byte order and are
  // stepped over.
  size_t offset = 0;
  for (const FileVariable& v : vars) {
    int w = type_width(v.type);
    if (!is_string_type(v.type) && w > 1) std::reverse(record + offset, record + offset + w);
    offset += size_t(w);
  }
}

void remove_all_blocks(BlockStore& store, int kind) {
  // Removing a block moves the younger ones, so every walk starts afresh.
  for (BlockId b = store.next(kNoBlock, kind); b != kNoBlock; b = store.next(kNoBlock, kind)) store.remove(b);
}

// The sticky-error writer of save: after the first failed write nothing
// more goes out, and the caller tests the flag at its checkpoints.
class Writer {
 public:
  explicit Writer(ByteSink& sink) : sink_(sink), buffer_(new uint8_t[kBufferBytes]) {}
  // Fills the buffer piece by piece and sends it off as soon as it is full, so there is room for
  // at least one byte at the start of each round. A failed flush ends the loop and drops the rest.
  void put(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (n > 0 && !failed_) {
      const size_t k = std::min(n, kBufferBytes - used_);
      std::memcpy(&buffer_[used_], p, k);
      used_ += k;
      p += k;
      n -= k;
      if (used_ == kBufferBytes) flush();
    }
  }
  void zeros(size_t n) {
    static const uint8_t none[64] = {};
    while (n > 0) {
      size_t k = std::min(n, sizeof none);
      put(none, k);
      n -= k;
    }
  }
  // A NUL-padded field of `bytes` bytes holding at most `keep` characters.
  void field(const char* text, size_t bytes, size_t keep) {
    // keep must not exceed bytes, or the padding count below would wrap around. For an 8-character
    // name in a 9-byte field one zero follows.
    size_t n = strnlen(text, keep);
    put(text, n);
    zeros(bytes - n);
  }
  // Has to be called once after the last put, since nothing else sends a partly filled buffer, and
  // failed() is conclusive only after that.
  void flush() {
    if (!failed_ && used_ > 0 && !sink_.write(&buffer_[0], used_)) failed_ = true;
    used_ = 0;
  }
  bool failed() const { return failed_; }

 private:
  // Whole buffers go out at whole multiples of their size into the file,
  // which the system writes faster than pieces across its pages.
  static constexpr size_t kBufferBytes = 1 << 18;
  ByteSink& sink_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t used_ = 0;
  bool failed_ = false;
};

// Fails the reading of a file: memory is left empty, as it was after the
// header was accepted.
int fail_load(Interp& in, int rc) {
  empty_memory(in, true);
  return rc;
}

// A file that is not in the expected format is reported together with its name; other codes get
// the plain message.
int report_table_error(Interp& in, std::string_view name, int rc) {
  if (rc == kErrNotKorexFormat) return report_file_error(in, name, rc);
  return report_error(in, rc);
}

}  // namespace

// --- file names ------------------------------------------------------------

std::string complete_file_name(std::string_view prefix, std::string_view name, std::string_view extension) {
  // With prefix "c:\data", name "auto" and extension "dat", the result is "c:\data\auto.dat". A
  // name that starts at a root, a drive or a device ignores the prefix.
  std::string result(name);
  bool absolute = !name.empty() && (name[0] == '\\' || name[0] == '/');
  bool drive = name.size() >= 2 && name[1] == ':';
  // A device keeps its name whatever its length ("prn:", "lpt1:").
  bool device = (name.size() >= 4 && name[3] == ':') || names_device(name);
  if (!absolute && !drive && !device && !prefix.empty()) {
    result.assign(prefix);
    if (!is_separator(result.back())) result += '\\';
    result.append(name);
    // The cut comes before the extension is added, so a completed name can be longer than this
    // limit by the dot and the extension.
    if (result.size() > size_t(kMaxPrefixedNameLength)) result.resize(kMaxPrefixedNameLength);
  }
  if (extension.empty() || names_device(result)) return result;
  // Only a dot after the last separator counts as an extension: "a.b\file" still gets one, while
  // "file." keeps its bare dot.
  size_t start = 0;
  for (size_t k = 0; k < result.size(); ++k)
    if (is_separator(result[k])) start = k + 1;
  if (result.find('.', start) == std::string::npos) {
    result += '.';
    result.append(extension);
  }
  return result;
}

std::string complete_file_name(Interp& in, std::string_view name, std::string_view extension) {
  return complete_file_name(in.settings.prefix, name, extension);
}

bool names_device(std::string_view name) { return !name.empty() && name.back() == ':'; }

// --- byte streams ------------------------------------------------------------

size_t MemorySource::read(void* dest, size_t n) {
  // At the end of the data this gives fewer bytes than asked for, down to 0; callers that need the
  // full count compare it.
  size_t k = std::min(n, size_ - pos_);
  if (k > 0) std::memcpy(dest, data_ + pos_, k);
  pos_ += k;
  return k;
}

bool MemorySource::read_at(int64_t at, void* dest, size_t n) const {
  // Written as a subtraction because at + n could overflow; the test before it makes sure that the
  // difference does not wrap.
  if (at < 0 || size_t(at) > size_ || n > size_ - size_t(at)) return false;
  if (n > 0) std::memcpy(dest, data_ + at, n);
  return true;
}

bool MemorySource::seek(int64_t at) {
  // The position just past the last byte is allowed, so a reader can be placed at the end of the
  // data.
  if (at < 0 || size_t(at) > size_) return false;
  pos_ = size_t(at);
  return true;
}

bool MemorySink::write(const void* src, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(src);
  bytes.insert(bytes.end(), p, p + n);
  return true;
}

size_t FileSource::read(void* dest, size_t n) {
  uint8_t* p = static_cast<uint8_t*>(dest);
  size_t total = 0;
  // One system read may deliver only part of the request, so it is repeated until the request is
  // filled. An error and the end of the file both show up as a short count.
  while (total < n) {
    size_t got = 0;
    if (platform::read_file(file_, p + total, n - total, &got) != 0 || got == 0) break;
    total += got;
  }
  return total;
}

// -1 stands for an unknown length, as with a device; load_data_file then leaves out its check of
// the file's length.
int64_t FileSource::remaining() const {
  int64_t size = 0, at = 0;
  if (platform::file_size(file_, &size) != 0 || platform::seek_file(file_, 0, platform::SeekFrom::current, &at) != 0)
    return -1;
  return size >= at ? size - at : -1;
}

int64_t FileSource::position() const {
  // Only a regular file reads at a position; a device or pipe has no size.
  int64_t size = 0, at = 0;
  if (platform::file_size(file_, &size) != 0 || size <= 0 ||
      platform::seek_file(file_, 0, platform::SeekFrom::current, &at) != 0)
    return -1;
  return at;
}

bool FileSource::read_at(int64_t at, void* dest, size_t n) const {
  size_t got = 0;
  return platform::read_file_at(file_, at, dest, n, &got) == 0 && got == n;
}

bool FileSource::seek(int64_t at) { return platform::seek_file(file_, at, platform::SeekFrom::start, nullptr) == 0; }

bool FileSink::write(const void* src, size_t n) {
  size_t written = 0;
  // A partial write counts as a failure, which is how a full disk can show itself without an error
  // code.
  return platform::write_file(file_, src, n, &written) == 0 && written == n;
}

// The device test comes first because such a name is not looked up as a path. A folder is answered
// like a file that does not exist.
int open_data_file(std::string_view name, platform::File& file) {
  if (names_device(name)) return platform::open_device_for_reading(platform::device_from_name(name), file);
  if (platform::folder_exists(name)) return platform::kFileNotFound;
  return platform::open_read(name, file);
}

// An empty result means that no name was given. A comma is put back so that whatever parses the
// options next still finds it.
std::string read_file_name_argument(Interp& in) {
  const std::string& token = in.tok.next(Delimiters::kFileName);
  if (token.empty()) return {};
  if (token == ",") {
    in.tok.unread();
    return {};
  }
  // A quoted token still carries its opening quote here, and only that character is taken off.
  std::string name = token[0] == '"' ? token.substr(1) : token;
  if (name.size() > size_t(kMaxFileNameLength)) name.resize(kMaxFileNameLength);
  return name;
}

// --- the layout --------------------------------------------------------------

int read_header(ByteSource& src, FileHeader& header) {
  uint8_t b[kNewHeaderBytes] = {};
  if (!read_exact(src, b, 1)) return kErrNotKorexFormat;
  header = FileHeader{};
  header.format = b[0];
  if (b[0] == kFormatOld) {
    if (!read_exact(src, b + 1, kOldHeaderBytes - 1)) return kErrNotKorexFormat;
    // The old layout has no byte-order handling here: its numbers are read low byte first.
    header.swapped = false;
    header.kind = b[2] == 1 ? DataKind::kData : DataKind::kCrossproduct;
    header.K = get16(b + 4, false);
    header.N = get16(b + 6, false);
    copy_field(header.label, b + 8, kLabelField, kLabelField - 1);
    return 0;
  }
  if (b[0] != kFormatPlain && b[0] != kFormatWithBytes) return kErrNotKorexFormat;
  if (!read_exact(src, b + 1, kNewHeaderBytes - 1)) return kErrNotKorexFormat;
  // Any value other than the low-first mark is taken as high byte first, and the flag then governs
  // every later number of the file.
  header.swapped = b[1] != kByteOrderLowFirst;
  header.kind = b[2] == 1 ? DataKind::kData : DataKind::kCrossproduct;
  header.K = get16(b + 4, header.swapped);
  header.N = get32(b + 6, header.swapped);
  copy_field(header.label, b + 10, kLabelField, kLabelField - 1);
  return 0;
}

// Reads the five tables that lie between the header and the variable labels. On failure the tables
// may be partly filled, so callers use them only after a 0.
int read_tables(ByteSource& src, const FileHeader& header, FileTables& tables) {
  const size_t K = size_t(header.K);
  tables = FileTables{};
  tables.vars.resize(K);
  // The 2 extra bytes matter for small K: the sort list takes 2K + 2 bytes, which is more than the
  // name table's 9K when K is 0.
  std::vector<uint8_t> buf(K * kNameField + 2);  // the widest table
  if (!read_exact(src, buf.data(), K)) return kErrUnexpectedEof;
  for (size_t v = 0; v < K; ++v) {
    if (!is_valid_type(buf[v])) return kErrNotKorexFormat;
    tables.vars[v].type = buf[v];
    // The sum of the cell widths is the length of one record in the file, as the cells are packed
    // without gaps.
    tables.width += type_width(buf[v]);
  }
  if (!read_exact(src, buf.data(), K * kNameField)) return kErrUnexpectedEof;
  for (size_t v = 0; v < K; ++v) copy_field(tables.vars[v].name, &buf[v * kNameField], kNameField, 8);
  // There are K + 1 slots, so even a list naming all K variables has a slot left for the ending 0.
  if (!read_exact(src, buf.data(), 2 * K + 2)) return kErrUnexpectedEof;
  for (size_t k = 0; k < K; ++k) {
    int key = int16_t(get16(&buf[2 * k], header.swapped));
    // A key that names no variable ends the list: nothing may index past K.
    if (key < 1 || key > int(K)) break;
    tables.sort_list.push_back(int16_t(key));
  }
  if (!read_exact(src, buf.data(), K * kFormatField)) return kErrUnexpectedEof;
  for (size_t v = 0; v < K; ++v) copy_field(tables.vars[v].format, &buf[v * kFormatField], kFormatField, 6);
  if (!read_exact(src, buf.data(), K * kNameField)) return kErrUnexpectedEof;
  for (size_t v = 0; v < K; ++v) copy_field(tables.vars[v].value_label, &buf[v * kNameField], kNameField, 8);
  return 0;
}

int read_variable_label(ByteSource& src, char label[32]) {
  uint8_t field[kLabelField];
  if (!read_exact(src, field, kLabelField)) return kErrUnexpectedEof;
  copy_field(label, field, kLabelField, kLabelField - 1);
  return 0;
}

namespace {

// The records of a file of the layout in `tables` into observations
// 1..data.N, read in order: 0, or 1 (a break, when polled) or 612 (the file
// ends early).
int read_records(Interp& in, ByteSource& src, bool swapped, const FileTables& tables, bool polled) {
  DataSet& data = in.data;
  const int N = data.N, W = tables.width;
  const int per_block = std::min(N, std::max(1, kRecordBlockBytes / W));
  std::unique_ptr<uint8_t[]> block(new uint8_t[size_t(per_block) * size_t(W)]);  // filled by each read
  for (int first = 1; first <= N; first += per_block) {
    int count = std::min(per_block, N - first + 1);
    if (polled && in.interrupted()) return kErrBreak;
    if (!read_exact(src, block.get(), size_t(count) * size_t(W))) return kErrUnexpectedEof;
    for (int r = 0; r < count; ++r) {
      uint8_t* record = &block[size_t(r) * size_t(W)];
      // Reversed while still packed in the block, where the cell offsets follow from the file's
      // types alone.
      if (swapped) reverse_cells(record, tables.vars);
      std::memcpy(data.record(first + r), record, size_t(W));
    }
  }
  return 0;
}

// The same from a source that reads at a position, the records starting at
// `start`: pieces of the records read on all cores, each straight into the
// records' places (the records of a data set just emptied lie in order),
// spread to the records' width and their cells put in this machine's byte
// order there.
int read_records_at(Interp& in, ByteSource& src, int64_t start, bool swapped, const FileTables& tables, bool polled) {
  DataSet& data = in.data;
  const int N = data.N, W = tables.width;
  const size_t stride = data.record_stride();
  constexpr size_t kPieceBytes = size_t(1) << 19;
  // Each piece holds about 512 KB but at least one record. With W = 100 and N = 20000 that is 5242
  // records a piece and 4 pieces, the last one starting at record 15727 with 4274 records.
  const int per_piece = int(std::clamp<size_t>(kPieceBytes / size_t(W), 1, size_t(N)));
  const int pieces = int((long(N) + per_piece - 1) / per_piece);
  // Shared by all tasks: once it is set, pieces not yet begun return at once. Pieces failing at
  // the same time may overwrite each other's code, so one of the codes is reported, not
  // necessarily the first.
  std::atomic<int> failure{0};
  // The calling thread polls through the interpreter, which keeps the
  // progress note on the terminal; the others read the break flag only.
  const std::thread::id caller = std::this_thread::get_id();
  platform::run_tasks(pieces, [&](int piece) {
    if (failure.load(std::memory_order_relaxed) != 0) return;
    if (polled && (std::this_thread::get_id() == caller ? in.interrupted() : platform::interrupt_requested())) {
      failure.store(kErrBreak);
      return;
    }
    const int first = 1 + piece * per_piece;
    const int count = std::min(per_piece, N - first + 1);
    uint8_t* records = data.record(first);
    if (data.record(first + count - 1) != records + size_t(count - 1) * stride) {
      failure.store(kErrSystemLimit);  // the records are not in order: never so after emptying
      return;
    }
    // The packed records are read to the front of the piece's own place in memory, which is large
    // enough because a stride is no shorter than a record.
    if (!src.read_at(start + int64_t(first - 1) * W, records, size_t(count) * size_t(W))) {
      failure.store(kErrUnexpectedEof);
      return;
    }
    // Spreads from the last record down, so that no record is overwritten before it has moved.
    // With W = 10 and stride 16, record 2 goes from byte 20 to 32 while record 1 still lies
    // untouched at 10. Source and target can overlap, hence memmove.
    for (int r = count - 1; r >= 0; --r) {
      uint8_t* record = records + size_t(r) * stride;
      if (stride != size_t(W)) {
        std::memmove(record, records + size_t(r) * size_t(W), size_t(W));
        // Clears the rest of the slot, which may still hold bytes of packed records that have
        // already been moved.
        std::memset(record + W, 0, stride - size_t(W));
      }
      if (swapped) reverse_cells(record, tables.vars);
    }
  });
  // The value-label sets are read in sequence after this, so the source is placed just past the
  // last record, wherever the positioned reads left it.
  if (failure.load() == 0 && !src.seek(start + int64_t(N) * W)) return kErrUnexpectedEof;
  return failure.load();
}

}  // namespace

// Replaces the data in memory by the file. The header is judged before anything is touched, so a
// file of another format costs nothing in either mode. Once memory has been emptied, failures
// while filling it go through fail_load, so that no half-loaded data set remains.
int load_data_file(Interp& in, ByteSource& src, std::string_view name, bool value_labels) {
  FileHeader header;
  if (read_header(src, header) != 0) return report_file_error(in, name, kErrNotKorexFormat);
  DataSet& data = in.data;
  // Large-data mode checks first and empties memory after; otherwise memory
  // is emptied before anything is checked.
  const bool check_first = data.large_mode();
  if (!check_first) empty_memory(in, true);
  if (header.K > data.max_variables()) return report_error(in, kErrNoRoomVariablesFile);
  // Compared as unsigned, so that a count of 2^31 or more is not mistaken for a negative number.
  if (header.N > uint32_t(data.max_observations() - 1)) return report_error(in, kErrNoRoomObservations);
  FileTables tables;
  int rc = read_tables(src, header, tables);
  // In large-data mode the old data are still there and are kept; in the other mode memory is
  // emptied again.
  if (rc != 0) return check_first ? report_table_error(in, name, rc) : fail_load(in, report_table_error(in, name, rc));
  const int W = tables.width;
  if (W > data.record_width()) return report_error(in, kErrNoRoomVariables);
  if (W > kMaxRecordBytes) return report_error(in, kErrSystemLimit);
  if (check_first) {
    // The labels and every record must be there (the value-label sets are
    // read to whatever end the file has), and the memory for them.
    const int64_t left = src.remaining();
    // Computed in 64 bits, since records times width can pass 32 bits. For 10 variables and 1000
    // records of 40 bytes it is 320 + 40000 = 40320 bytes.
    const uint64_t needed = uint64_t(header.K) * kLabelField + uint64_t(header.N) * uint64_t(W);
    if (left >= 0 && uint64_t(left) < needed) return report_error(in, kErrUnexpectedEof);
    // The room is obtained while the old data still exist, so a refusal loses nothing.
    if (data.make_room(long(header.N)) != 0) return report_error(in, kErrNoRoomObservations);
    empty_memory(in, true);
  }

  data.kind = header.kind;
  std::memcpy(data.label, header.label, sizeof data.label);
  if (data.label[0] != 0) in.console.printf("(%s)\n", data.label);
  if (!data.reserve_record_width(W)) return fail_load(in, report_error(in, kErrNoRoomObservations));
  for (const FileVariable& fv : tables.vars) {
    rc = data.add_variable(fv.type, true);
    if (rc != 0) return fail_load(in, report_error(in, rc));
    VariableInfo& v = data.var(data.K);
    std::memcpy(v.name, fv.name, sizeof v.name);
    std::memcpy(v.format, fv.format, sizeof v.format);
    std::memcpy(v.value_label, fv.value_label, sizeof v.value_label);
  }
  // The records are copied in whole, without a look at single cells, so the offsets must be
  // settled before then and follow the file's order of variables.
  data.recompute_offsets();
  data.sort_list = tables.sort_list;
  // The labels lie between the tables and the records, so they have to be read here even where
  // they are blank.
  for (int v = 1; v <= data.K; ++v) {
    char label[kLabelField];
    rc = read_variable_label(src, label);
    if (rc != 0) return fail_load(in, report_error(in, rc));
    rc = put_variable_label(in, data.var(v).name, label);
    if (rc != 0) return fail_load(in, rc);
  }

  // Without expanded memory the labels just stored took room from the
  // observations, so the capacity is checked again.
  const int N = int(header.N);
  if (N > data.max_observations() - 1) return fail_load(in, report_error(in, kErrNoRoomObservations));
  // Set before the records are read, because both readers take the count and the places of the
  // records from the data set.
  data.N = N;
  if (W > 0 && N > 0) {
    const int64_t start = src.position();
    // A source that knows its position is read in parallel pieces; for any other the records are
    // read one block after another.
    rc = start >= 0 ? read_records_at(in, src, start, header.swapped, tables, check_first)
                    : read_records(in, src, header.swapped, tables, check_first);
    if (rc != 0) return fail_load(in, report_error(in, rc));
  }

  if (value_labels) {
    std::vector<FileLabelSet> sets;
    rc = read_value_label_sets(src, header.swapped, sets);
    if (rc != 0) return fail_load(in, report_table_error(in, name, rc));
    rc = define_value_label_sets(in, sets);
    if (rc != 0) return fail_load(in, rc);
  }

  // Reached only when everything has been loaded. The file-name macro is set after it because
  // empty_memory had deleted the old one.
  data.changed = false;
  rc = set_macro(in, kFileNameMacro, name);
  if (rc != 0) return fail_load(in, rc);
  return 0;
}

int read_value_label_sets(ByteSource& src, bool swapped, std::vector<FileLabelSet>& sets) {
  sets.clear();
  for (;;) {
    uint8_t head[kSetHeadBytes];
    // A file has no count of its sets, so the list ends where a full head can no longer be read; a
    // few stray bytes at the end are ignored. Once a head is complete, a body that ends early is
    // an error.
    if (!read_exact(src, head, kSetHeadBytes)) return 0;  // the end of the list
    int n = int16_t(get16(head, swapped));
    if (n < 0 || n > kMaxValueLabels) return kErrNotKorexFormat;
    FileLabelSet set;
    copy_field(set.name, head + 2, kSetNameField, 8);
    // The body holds all n values of 2 bytes first and then all n texts, so text k starts at 2n +
    // k * kValueLabelBytes.
    std::vector<uint8_t> body(size_t(n) * (2 + kValueLabelBytes));
    if (!read_exact(src, body.data(), body.size())) return kErrUnexpectedEof;
    set.entries.resize(size_t(n));
    for (size_t k = 0; k < size_t(n); ++k) {
      set.entries[k].value = int16_t(get16(&body[2 * k], swapped));
      const uint8_t* label = &body[2 * size_t(n) + k * kValueLabelBytes];
      set.entries[k].set_label(std::string_view(reinterpret_cast<const char*>(label), kValueLabelBytes));
    }
    sets.push_back(std::move(set));
  }
}

// A set already in memory wins over one of the same name in the file, which is skipped with a note
// and does not count as a failure.
int define_value_label_sets(Interp& in, const std::vector<FileLabelSet>& sets) {
  std::vector<const char*> defined;
  for (const FileLabelSet& set : sets) {
    if (set.name[0] == 0) continue;  // no variable can name it
    if (value_label_set_exists(in, set.name)) {
      in.console.printf("(label %s already defined)\n", set.name);
      continue;
    }
    int rc = store_value_labels(in, set.name, set.entries);
    if (rc != 0) {
      // All or none: the sets defined before the store ran out go again.
      for (const char* name : defined) drop_value_labels(in, name);
      return rc;
    }
    defined.push_back(set.name);
  }
  return 0;
}

// The format byte that announces byte variables is used only when the data contain one; all other
// data are marked plain.
uint8_t format_byte_for(const DataSet& data) {
  for (int v = 1; v <= data.K; ++v)
    if (data.type(v) == kTypeByte) return kFormatWithBytes;
  return kFormatPlain;
}

// Writes the sections in the order in which read_header, read_tables and the later readers take
// them; a change here needs the same change there. Numbers go out low byte first. The result is 0,
// the disk-full code or a break.
int store_data_file(const Interp& in, ByteSink& sink, bool value_labels) {
  const DataSet& data = in.data;
  const int K = data.K, N = data.N, W = data.used_width();
  Writer out(sink);
  uint8_t header[kNewHeaderBytes] = {};
  header[0] = format_byte_for(data);
  header[1] = kByteOrderLowFirst;
  header[2] = uint8_t(data.kind);
  put16(header + 4, uint16_t(K));
  put32(header + 6, uint32_t(N));
  // At most 31 characters are copied into the zeroed header, so the label field ends in a NUL.
  size_t label_length = strnlen(data.label, kLabelField - 1);
  std::memcpy(header + 10, data.label, label_length);
  out.put(header, sizeof header);
  for (int v = 1; v <= K; ++v) out.put(&data.var(v).type, 1);
  for (int v = 1; v <= K; ++v) out.field(data.var(v).name, kNameField, 8);
  // The sort list: the keys, a 0, and the unused slots (written as 0).
  int keys = 0;
  for (int16_t key : data.sort_list) {
    // Stopping at K keys leaves at least one slot for the ending 0. With K = 5 and 2 keys, 4 bytes
    // of keys and 2 * (5 + 1 - 2) = 8 zero bytes make up the 12 bytes that read_tables expects.
    if (keys == K) break;
    uint8_t entry[2];
    put16(entry, uint16_t(key));
    out.put(entry, 2);
    ++keys;
  }
  out.zeros(2 * size_t(K + 1 - keys));
  for (int v = 1; v <= K; ++v) out.field(data.var(v).format, kFormatField, 6);
  for (int v = 1; v <= K; ++v) out.field(data.var(v).value_label, kNameField, 8);
  for (int v = 1; v <= K; ++v) {
    char label[kLabelField];
    get_variable_label(in, v, label);
    out.field(label, kLabelField, kLabelField - 1);
    if (out.failed()) return kErrDiskFull;
  }
  if (W > 0 && N > 0) {
    const int per_block = std::min(N, std::max(1, kRecordBlockBytes / W));
    for (int first = 1; first <= N; first += per_block) {
      int count = std::min(per_block, N - first + 1);
      // Large data take seconds: a break stops the save (the old file stays).
      if (data.large_mode() && in.interrupted()) return kErrBreak;
      // Only the used W bytes of each record are written, so unused room at its end stays out of
      // the file.
      for (int r = 0; r < count; ++r) out.put(data.record(first + r), size_t(W));
      if (out.failed()) return kErrDiskFull;
    }
  }
  if (value_labels) {
    for (BlockId b = in.store.next(kNoBlock, kBlockValueLabels); b != kNoBlock;
         b = in.store.next(b, kBlockValueLabels)) {
      const char* set_name = in.store.name(b);
      if (set_name[0] == 0) continue;
      // Sets that no variable refers to are left out of the file.
      bool used = false;
      for (int v = 1; v <= K && !used; ++v) used = std::strncmp(data.var(v).value_label, set_name, 8) == 0;
      if (!used) continue;
      const uint8_t* p = in.store.data(b);
      int room = in.store.data_bytes(b);
      int n = room >= 2 ? int16_t(get16(p, false)) : 0;
      // The stored count is held to what the block can really contain, so the copies below stay
      // inside it; a block too small for a count gives 0.
      n = std::clamp(n, 0, std::min(kMaxValueLabels, (room - 2) / (2 + kValueLabelBytes)));
      uint8_t head[kSetHeadBytes] = {};
      put16(head, uint16_t(n));
      std::memcpy(head + 2, set_name, strnlen(set_name, 8));
      out.put(head, sizeof head);
      // The block keeps the values and then the texts, just as the file does, so both parts are
      // copied without conversion.
      out.put(p + 2, 2 * size_t(n));
      out.put(p + 2 + 2 * n, size_t(n) * kValueLabelBytes);
      if (out.failed()) return kErrDiskFull;
    }
  }
  out.flush();
  return out.failed() ? kErrDiskFull : 0;
}

// --- using files ------------------------------------------------------------------

namespace {

constexpr int kMaxUsingVariables = 253;     // a file with more is refused (1000)
constexpr int kMaxKeys = 10;
constexpr int kMaxUsingRecord = 4095;       // wider records are refused (902)
constexpr int kUsingBufferBytes = 7000;
constexpr int kErrTooMany = 1001;
constexpr int kErrTypeClash = 106;
constexpr int kErrNotFound = 111;

int print_error_text(Interp& in, const std::string& text, int rc) {
  LevelGuard g(in.console, kLevelError);
  in.console.print(text);
  return rc;
}

// True when memory's type keeps every value of the file's type.
bool holds(uint8_t memory, uint8_t file) {
  if (memory == kTypeDouble || memory == file) return true;
  bool small = file == kTypeInt || file == kTypeByte;
  if ((memory == kTypeFloat || memory == kTypeLong) && small) return true;
  return memory == kTypeInt && file == kTypeByte;
}

// A string that fills its whole field has no NUL, so the length is bounded by the type's width.
std::string_view field_text(const uint8_t* p, uint8_t type) {
  const char* c = reinterpret_cast<const char*>(p);
  return std::string_view(c, strnlen(c, size_t(type_width(type))));
}

int find_exact(const DataSet& data, const char* name) {
  // Comparing 9 characters takes in the ending NUL of an 8-character name, so one name that merely
  // begins with another does not match.
  for (int v = 1; v <= data.K; ++v)
    if (std::strncmp(data.var(v).name, name, 9) == 0) return v;
  return 0;
}

}  // namespace

UsingFile::UsingFile(Interp& in, ByteSource& src, std::string name)
    : in_(in), src_(src), name_(std::move(name)), before_(in.data.K) {}

// Prepares the file for next: it checks header and keys, ties each file variable to one in memory,
// creates those that are lacking, and reads the labels, which leaves the source at the first
// record. The keys are checked before any variable is created, so a refusal there leaves the data
// unchanged.
int UsingFile::open(const std::vector<int>& keys) {
  DataSet& data = in_.data;
  before_ = data.K;
  if (read_header(src_, header_) != 0) return report_file_error(in_, name_, kErrNotKorexFormat);
  if (header_.K > kMaxUsingVariables) return report_error(in_, kErrSystemLimit);
  if (header_.N > uint32_t(data.max_observations() - 1)) return report_error(in_, kErrNoRoomObservations);
  if (header_.kind != data.kind) {
    bool data_in_memory = !data.is_xp();
    return print_error_text(in_, data_in_memory ? "using not data\n" : "using not crossproduct (xp)\n",
                            data_in_memory ? 211 : 210);
  }
  records_ = long(header_.N);
  int rc = read_tables(src_, header_, tables_);
  if (rc != 0) return report_table_error(in_, name_, rc);

  if (keys.size() > size_t(kMaxKeys)) return print_error_text(in_, "too many key variables\n", kErrTooMany);
  for (size_t k = 0; k < keys.size(); ++k) {
    const char* key_name = data.var(keys[k]).name;
    int f = 0;
    for (size_t j = 0; j < tables_.vars.size() && f == 0; ++j)
      if (std::strncmp(tables_.vars[j].name, key_name, 9) == 0) f = int(j) + 1;
    if (f == 0) return print_error_text(in_, std::string(key_name) + " not found in using data\n", kErrNotFound);
    // Key k has to be the file's k-th sort variable, because compare relies on both sides being in
    // the same order. Keys id and year fit a file sorted by id, year, month but not one sorted by
    // year, id.
    if (k >= tables_.sort_list.size() || tables_.sort_list[k] != f) {
      print_error_text(in_, "using data ", 0);
      return report_error(in_, kErrNotSorted);
    }
    uint8_t file_type = tables_.vars[size_t(f - 1)].type;
    if (is_string_type(file_type) != data.is_string(keys[k])) {
      char word[8];
      return print_error_text(in_, std::string(key_name) + " is " + type_name(file_type, word) + " in using data\n",
                              kErrTypeClash);
    }
    // The file's variable number is parked in the offset field until the columns, and with them
    // the real byte offsets, are known.
    keys_.push_back({keys[k], f, file_type});  // offset fixed below
  }

  int offset = 0;
  for (const FileVariable& fv : tables_.vars) {
    Column c;
    c.type = fv.type;
    c.offset = offset;
    offset += type_width(fv.type);
    c.target = find_exact(data, fv.name);
    if (c.target == 0) {
      if (data.new_variable(std::string_view(fv.name, strnlen(fv.name, 8)), fv.type) != 0) {
        roll_back();
        return report_error(in_, kErrNoRoomVariablesFile);
      }
      c.target = data.K;
      c.created = true;
      const bool text = data.is_string(c.target);
      // A created variable starts out empty or missing in every observation, so those that meet no
      // record of the file have a defined value.
      for (int i = 1; i <= data.N; ++i) {
        if (text) data.put_string(c.target, i, {});
        else data.put_number(c.target, i, kMissing);
      }
    } else if (!holds(data.type(c.target), fv.type)) {
      char file_word[8], memory_word[8];
      in_.console.printf_at(kLevelNote, "(Note: %s is %s in using data but will be %s now)\n", fv.name,
                            type_name(fv.type, file_word), type_name(data.type(c.target), memory_word));
    }
    c.same_type = data.type(c.target) == fv.type;
    columns_.push_back(c);
  }
  for (Key& key : keys_) key.offset = columns_[size_t(key.offset - 1)].offset;
  width_ = offset;

  // Labels are read for all columns, even those whose variable already existed, since the records
  // begin only after the last one. An existing variable keeps its own format and labels.
  for (size_t j = 0; j < columns_.size(); ++j) {
    char label[kLabelField];
    rc = read_variable_label(src_, label);
    if (rc != 0) return report_error(in_, rc);
    if (!columns_[j].created) continue;
    VariableInfo& v = data.var(columns_[j].target);
    std::memcpy(v.format, tables_.vars[j].format, sizeof v.format);
    std::memcpy(v.value_label, tables_.vars[j].value_label, sizeof v.value_label);
    rc = put_variable_label(in_, v.name, label);
    if (rc != 0) return rc;
  }
  if (width_ > kMaxUsingRecord) return report_error(in_, kErrNoRoomVariables);
  // A width of 40 gives 175 records a buffer, and the widest accepted record, 4095 bytes, gives 1.
  buffer_records_ = std::max(1, kUsingBufferBytes / std::max(1, width_));
  // The extra byte keeps the buffer from being empty when the width is 0, as next takes the
  // address of an element.
  buffer_.resize(size_t(buffer_records_) * size_t(width_) + 1);
  return 0;
}

// Hands out a pointer into the buffer, so a record is valid only until a later call refills it.
// The caller must not ask for more records than the header announced; that is reported as an
// unexpected end of file.
int UsingFile::next(Record& record) {
  if (next_in_buffer_ >= buffered_) {
    int count = int(std::min<long>(buffer_records_, records_ - read_));
    size_t bytes = size_t(count) * size_t(width_);
    if (count <= 0 || src_.read(buffer_.data(), bytes) != bytes) return report_error(in_, kErrUnexpectedEof);
    if (header_.swapped)
      for (int r = 0; r < count; ++r) reverse_cells(&buffer_[size_t(r) * size_t(width_)], tables_.vars);
    buffered_ = count;
    next_in_buffer_ = 0;
  }
  record.bytes = &buffer_[size_t(next_in_buffer_++) * size_t(width_)];
  record.number = ++read_;
  return 0;
}

// Tells how observation i stands to the record: -1 before it, 0 equal, 1 after it. An i outside
// the data gives -1. The first key that differs decides.
int UsingFile::compare(const Record& record, int i) const {
  const DataSet& data = in_.data;
  if (i <= 0 || i > data.N) return -1;
  // Without keys, records and observations pair up by number: record 5 against observation 3 gives
  // -1, so memory is behind.
  if (keys_.empty()) return record.number == i ? 0 : record.number > i ? -1 : 1;
  char text[kMaxStringWidth + 1];
  for (const Key& key : keys_) {
    const uint8_t* field = record.bytes + key.offset;
    int c = 0;
    if (is_string_type(key.type)) {
      data.get_string(key.master, i, text);
      std::string_view theirs = field_text(field, key.type);
      c = std::string_view(text).compare(theirs);  // byte-wise, as sort orders strings
    } else {
      double mine = data.get_number(key.master, i), theirs = cell_number(key.type, field);
      c = mine < theirs ? -1 : mine > theirs ? 1 : 0;
    }
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

// Cells of the same type are copied byte for byte, which avoids any conversion. Where one side is
// text and the other a number, the target becomes empty or missing; other pairs are converted
// through the general setters.
void UsingFile::store(const Column& c, const uint8_t* record, int i) {
  DataSet& data = in_.data;
  const uint8_t* field = record + c.offset;
  const uint8_t to = data.type(c.target);
  if (c.same_type) {
    std::memcpy(data.record(i) + data.var(c.target).offset, field, size_t(type_width(to)));
  } else if (is_string_type(to) != is_string_type(c.type)) {
    if (is_string_type(to)) data.put_string(c.target, i, {});
    else data.put_number(c.target, i, kMissing);
  } else if (is_string_type(to)) {
    data.put_string(c.target, i, field_text(field, c.type));
  } else {
    data.put_number(c.target, i, cell_number(c.type, field));
  }
}

// Makes observation i from the record alone. The variables older than open are blanked first, and
// the columns the file has then overwrite their share, so the order of the two loops matters.
void UsingFile::fill(const Record& record, int i) {
  DataSet& data = in_.data;
  for (int v = 1; v <= before_; ++v) {
    if (data.is_string(v)) data.put_string(v, i, {});
    else data.put_number(v, i, kMissing);
  }
  for (const Column& c : columns_) store(c, record.bytes, i);
}

// For an observation that already has its own values: only variables created by open are filled,
// and memory wins for those both sides have.
void UsingFile::complete(const Record& record, int i) {
  for (const Column& c : columns_)
    if (c.created) store(c, record.bytes, i);
}

// To be called after the last record has been taken with next, since the sets follow the records
// in the source.
int UsingFile::define_value_labels() {
  std::vector<FileLabelSet> sets;
  int rc = read_value_label_sets(src_, header_.swapped, sets);
  if (rc != 0) return report_table_error(in_, name_, rc);
  return define_value_label_sets(in_, sets);
}

void UsingFile::roll_back() {
  DataSet& data = in_.data;
  // Labels of the variables created here go with them; the names are new,
  // so no older variable owns those blocks.
  for (int v = before_ + 1; v <= data.K; ++v)
    in_.store.remove(in_.store.find(std::string_view(data.var(v).name, strnlen(data.var(v).name, 8)), kBlockVariableLabel));
  // Comes after the label loop, which still needs the names of the variables cut off here.
  data.truncate_variables(before_);
}

// The variable labels and the file-name macro go in every case, since they describe the data being
// cleared; value labels stay unless the caller asks.
void empty_memory(Interp& in, bool drop_value_labels) {
  in.data.clear();
  remove_all_blocks(in.store, kBlockVariableLabel);
  if (drop_value_labels) remove_all_blocks(in.store, kBlockValueLabels);
  delete_macro(in, kFileNameMacro);
}

// --- variable labels ------------------------------------------------------------

void get_variable_label(const Interp& in, int v, char label[32]) {
  label[0] = 0;
  BlockId b = in.store.find(std::string_view(in.data.var(v).name, strnlen(in.data.var(v).name, 8)), kBlockVariableLabel);
  if (b == kNoBlock) return;
  size_t room = size_t(std::max(0, in.store.data_bytes(b)));
  // Bounded by the block's size as well as the field's, so a short block is not read past its end.
  // Without a block the label stays the empty text set above.
  copy_field(label, in.store.data(b), std::min<size_t>(room, kLabelField), kLabelField - 1);
}

// Replaces the label of the named variable. The old block is removed first, so an empty text
// simply deletes the label and returns 0.
int put_variable_label(Interp& in, std::string_view name, std::string_view text) {
  name = name.substr(0, std::min<size_t>(name.size(), 8));
  in.store.remove(in.store.find(name, kBlockVariableLabel));
  text = text.substr(0, std::min<size_t>(text.size(), kLabelField - 1));
  // The text may come from a fixed-size array with a NUL inside, so it is cut there before its
  // length is used.
  if (!text.empty()) text = text.substr(0, strnlen(text.data(), text.size()));
  if (text.empty()) return 0;
  // The block is made just large enough for the text and its NUL: "Price" takes 6 bytes.
  int bytes = int(text.size()) + 1;
  BlockId b = in.store.create(name, kBlockVariableLabel, bytes, bytes);
  if (b == kNoBlock) return kErrNoRoom;
  uint8_t* p = in.store.data(b);
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = 0;
  return 0;
}

}  // namespace korex
