// Data files: the byte layout written by save and read by use and
// describe using, the completion of file names, and emptying memory.
//
// Layout (all integers two's complement, least significant byte first unless
// the byte-order byte says otherwise):
//   header      format byte 0x67/0x68 (0x68 when a byte variable exists),
//               byte order (2 = LSB first), kind (1 = data), reserved,
//               K (16-bit), N (32-bit), data label (32)
//               -- or the older 40-byte form: format 0x66, -, kind, -,
//               K (16-bit), N (16-bit), data label (32); always LSB first
//   tables      K type codes, 9K names, 2K+2 sort list (0-terminated),
//               7K display formats, 9K value-label names, 32K variable labels
//   records     N records of W bytes, cells in variable order
//   value-label sets until the end: n (16-bit), name (10), 2n values, 8n labels
//
// Large data sets: the count N of the 42-byte header is 32 bits wide, so a
// data set of more than 32,766 observations (large-data mode) is written in
// the same layout with its full count, and one of at most 32,766 is written
// exactly as before. Without large-data mode such a file is refused as too
// large for memory (901). In large-data mode everything a file's header and
// tables promise is checked before memory is emptied: the capacities, the
// memory for N observations, and that the file holds all N records (a file
// shorter than its count is "unexpected end of file"), so a bad or
// truncated file leaves the data in memory as they were.
//
// The reader trusts nothing in a file: every count is checked against the
// layout limits before it sizes anything, and a file that ends early is
// reported instead of read past.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korex/data/dataset.h"
#include "korex/data/value_labels.h"
#include "platform/files.h"

namespace korex {

struct Interp;

inline constexpr uint8_t kFormatOld = 0x66;
inline constexpr uint8_t kFormatPlain = 0x67;
inline constexpr uint8_t kFormatWithBytes = 0x68;
inline constexpr uint8_t kByteOrderLowFirst = 2;
inline constexpr int kMaxRecordBytes = 12000;    // records wider than this cannot be saved or used
// Records move in blocks of as many whole records as fit in this many bytes:
// large enough that a file costs few system calls, small enough to come
// from the heap and stay in the cache (a megabyte would be fresh pages,
// faulted in at every use and save).
inline constexpr int kRecordBlockBytes = 1 << 16;
inline constexpr int kValueLabelBytes = 8;
inline constexpr int kMaxFileNameLength = 63;
inline constexpr int kMaxPrefixedNameLength = 62;

// --- file names ------------------------------------------------------------

// Completes a name typed by the user: unless it is absolute (begins with "\"
// or "/"), has a drive (":" second) or names a device (":" fourth, or a
// name ending in ":"), the prefix setting goes in front with a "\" between them
// unless the prefix is empty or ends in "\", "/" or ":" (the result keeps at
// most 62 characters); then, when the last component has no point, "." and
// the extension are added (nothing when the extension is empty or the name
// is a device). Shared by data files, do-files, logs and graphs.
std::string complete_file_name(Interp& in, std::string_view name, std::string_view extension);
std::string complete_file_name(std::string_view prefix, std::string_view name, std::string_view extension);
// True when the completed name stands for a device (it ends in ":"); devices
// are opened without the existence checks of files.
bool names_device(std::string_view name);

// --- the output-file service (data files and graph files) ---------------------

// Opens a completed name for writing as a new file beside the old one:
// without replace an existing name is "already exists" (602); with replace
// a missing file gets the "(Note: file ... not found)" line; a file that
// cannot be created is "could not be opened" (603). Messages are printed.
[[nodiscard]] int open_output_file(Interp& in, const std::string& name, bool replace, platform::AtomicFile& file);
// Puts the finished file in place of the old one: 0, 603 or 699
// ("insufficient disk space"), the temporary file removed on failure.
[[nodiscard]] int commit_output_file(Interp& in, const std::string& name, platform::AtomicFile& file);

// --- byte streams ------------------------------------------------------------

// Where the reader gets its bytes: a file, or memory (tests, fuzzing).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to n bytes; returns how many were read (fewer only at the end
  // of the data or on a read error).
  virtual size_t read(void* dest, size_t n) = 0;
  // Bytes left to read, or -1 when unknown (a device).
  virtual int64_t remaining() const { return -1; }
  // Sources that can read at a position (a file, memory): where the next
  // read starts; -1 for the others, which never see read_at or seek.
  virtual int64_t position() const { return -1; }
  // Reads n bytes at `at` without moving the position; true when all came.
  // Several threads may call it at once.
  virtual bool read_at(int64_t /*at*/, void* /*dest*/, size_t /*n*/) const { return false; }
  // Moves the position to `at`.
  virtual bool seek(int64_t /*at*/) { return false; }
};

// Where the writer puts its bytes. Returns false when the write failed or
// was short; the writer then stops writing.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool write(const void* src, size_t n) = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  size_t read(void* dest, size_t n) override;
  int64_t remaining() const override { return int64_t(size_ - pos_); }
  int64_t position() const override { return int64_t(pos_); }
  bool read_at(int64_t at, void* dest, size_t n) const override;
  bool seek(int64_t at) override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class MemorySink : public ByteSink {
 public:
  std::vector<uint8_t> bytes;
  bool write(const void* src, size_t n) override;
};

// An open file or device; the caller opens and closes it.
class FileSource : public ByteSource {
 public:
  explicit FileSource(platform::File& file) : file_(file) {}
  size_t read(void* dest, size_t n) override;
  int64_t remaining() const override;
  int64_t position() const override;
  bool read_at(int64_t at, void* dest, size_t n) const override;
  bool seek(int64_t at) override;

 private:
  platform::File& file_;
};

class FileSink : public ByteSink {
 public:
  explicit FileSink(platform::File& file) : file_(file) {}
  bool write(const void* src, size_t n) override;

 private:
  platform::File& file_;
};

// Opens a completed name for reading: a device, or an existing file (found
// case-insensitively). Returns 0 or the platform's error code.
int open_data_file(std::string_view name, platform::File& file);

// Reads the file name that follows a command word (save, use) with the
// file-name delimiters; a quoted name loses its quote. Returns "" when the
// line ends or a "," comes first (the "," is left for the options).
std::string read_file_name_argument(Interp& in);

// --- the layout --------------------------------------------------------------

struct FileHeader {
  uint8_t format = kFormatPlain;
  bool swapped = false;      // multi-byte numbers stored most significant byte first
  DataKind kind = DataKind::kData;
  int K = 0;                 // from a 16-bit field (0..65535)
  uint32_t N = 0;            // from a 32-bit field (16-bit in the older form)
  char label[32] = {};       // always NUL-terminated (at most 31 characters kept)
};

struct FileVariable {
  uint8_t type = kTypeFloat;
  char name[9] = {};
  char format[7] = {};
  char value_label[9] = {};
};

// The tables that follow the header, except the variable labels.
struct FileTables {
  std::vector<FileVariable> vars;
  std::vector<int16_t> sort_list;  // keys, major first, no terminator; only entries in 1..K
  int width = 0;                   // W, the sum of the storage widths
};

// Reads the header. Returns 0, or 610 for an unknown format byte or a short
// header (no message printed).
[[nodiscard]] int read_header(ByteSource& src, FileHeader& header);
// Reads the type codes, names, sort list, formats and value-label names of
// `header.K` variables (the caller bounds K). Returns 0, 610 for an unknown
// type code, or 612 when the data end early (no message printed). Names and
// texts are cut to their fields; sort-list entries outside 1..K end the list.
[[nodiscard]] int read_tables(ByteSource& src, const FileHeader& header, FileTables& tables);
// Reads one 32-byte variable-label field into `label` (NUL-terminated,
// at most 31 characters). Returns 0 or 612.
[[nodiscard]] int read_variable_label(ByteSource& src, char label[32]);

// use's reading after the file is open: checks the header (610 keeps memory
// as it is), empties memory, checks the capacities (900, 901, 902, 1000),
// reads tables, records and (when `value_labels`) the value-label sets, and
// sets S_FN to `name`. Every failure is reported and leaves memory empty;
// in large-data mode the checks come before memory is emptied (above).
[[nodiscard]] int load_data_file(Interp& in, ByteSource& src, std::string_view name, bool value_labels);
// save's writing after the file is open: header, tables, records and (when
// `value_labels`) the sets that some variable names, in store order. Returns
// 0, or 699 after the first failed write (no message printed; nothing more
// is written after a failure), or 1 when a break stops it (large-data mode).
[[nodiscard]] int store_data_file(const Interp& in, ByteSink& sink, bool value_labels);
// describe using's listing of a data file that is open for reading: the
// header, the variable lines (unless `short_form`) and the sort keys.
// Returns 0 or the reported return code; memory is not touched.
[[nodiscard]] int describe_data_file(Interp& in, ByteSource& src, const std::string& name, bool short_form, bool detail);
// The value-label sets at the end of a file, read to the end of the data (a
// record whose 12-byte head is incomplete ends the list). Returns 0, 610 for
// a record of more than 500 entries or 612 when one ends early (no message
// printed).
struct FileLabelSet {
  char name[9] = {};
  std::vector<ValueLabel> entries;
};
[[nodiscard]] int read_value_label_sets(ByteSource& src, bool swapped, std::vector<FileLabelSet>& sets);
// Defines the sets read from a file; a name that exists already gets the
// note "(label <name> already defined)" and is skipped, a nameless set is
// skipped. Returns 0 or 950 (the store has said why).
[[nodiscard]] int define_value_label_sets(Interp& in, const std::vector<FileLabelSet>& sets);

// The format byte a save writes: 0x68 when a byte variable exists, else 0x67.
uint8_t format_byte_for(const DataSet& data);

// --- using files (merge, append) ----------------------------------------------

// A data file read beside the data in memory. open() matches the file's
// variables to those in memory by exact name and creates the new ones
// (missing in every observation in memory); next() then delivers the file's
// records one at a time from a buffer of whole records (at most 7000 bytes),
// their numbers already in memory's byte order.
class UsingFile {
 public:
  struct Record {
    const uint8_t* bytes = nullptr;
    long number = 0;  // 1-based position in the file
  };

  UsingFile(Interp& in, ByteSource& src, std::string name);
  // Reads header, tables and labels. `keys` are the key variables in memory
  // (merge by keys; empty otherwise): each is looked up by name in the file,
  // which must be sorted by them. Returns 0 or the reported return code;
  // after a failure roll_back() undoes what open created.
  [[nodiscard]] int open(const std::vector<int>& keys);
  long records() const { return records_; }
  long records_read() const { return read_; }
  bool records_left() const { return read_ < records_; }
  // The next record; 0, or the reported 612 when the file ends early. The
  // bytes stay valid until the next call.
  [[nodiscard]] int next(Record& record);
  // Keys of the record against those of observation i: 0 equal, -1 the
  // observation is lower ("master lower"), 1 the record is lower. i = 0 or
  // i > N is master lower; without keys the record number is compared with i.
  int compare(const Record& record, int i) const;
  // Fill: every variable that existed before is cleared, then each of the
  // file's variables gets the record's value. Complete: only the variables
  // created from the file get the record's values.
  void fill(const Record& record, int i);
  void complete(const Record& record, int i);
  size_t record_bytes() const { return size_t(width_); }
  // After the last record: the file's value-label sets (defined with the
  // notes of use). Returns 0 or the reported return code.
  [[nodiscard]] int define_value_labels();
  // Variables created by open (and any after them) disappear with their labels.
  void roll_back();
  int rollback_point() const { return before_; }

 private:
  struct Column {
    int target = 0;          // variable in memory
    int offset = 0;          // in the file's record
    uint8_t type = 0;        // in the file
    bool same_type = false;  // the cell can be copied byte for byte
    bool created = false;    // new from the file
  };
  struct Key {
    int master = 0;
    int offset = 0;
    uint8_t type = 0;
  };
  void store(const Column& c, const uint8_t* record, int i);

  Interp& in_;
  ByteSource& src_;
  std::string name_;
  FileHeader header_;
  FileTables tables_;
  std::vector<Column> columns_;
  std::vector<Key> keys_;
  int before_ = 0;
  int width_ = 0;
  long records_ = 0, read_ = 0;
  std::vector<uint8_t> buffer_;
  int buffered_ = 0, next_in_buffer_ = 0, buffer_records_ = 1;
};

// Empties memory: N = K = 0, kind data, data label empty, changed flag clear,
// sort list empty, S_FN deleted, every variable label dropped, and when
// `drop_value_labels` every value-label set too (as use does).
void empty_memory(Interp& in, bool drop_value_labels);

// --- variable labels in the named-block store --------------------------------

// A variable's label (kind-6 block named after it): copied into `label`
// (NUL-terminated, at most 31 characters), empty when it has none.
void get_variable_label(const Interp& in, int v, char label[32]);
// Replaces the label; an empty text removes it. Returns 0 or 950.
[[nodiscard]] int put_variable_label(Interp& in, std::string_view name, std::string_view text);

// The macro that holds the full name of the data file last read or written.
inline constexpr std::string_view kFileNameMacro = "S_FN";

}  // namespace korex
