// The printer device file: its keywords, layouts and images, read into the
// configuration table.
//
//   layoutNAME { keyword(value) ... imageNAME { keyword(value) ... } ... }
//
// The first layout is the default and the source of values the others do
// not give; a layout's values serve its images. Every record, name and
// value is carved from one arena of the size the user allows, as the
// printer utility always did, so that an over-large file gets its own
// message rather than exhausting memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graphcore/byte_reader.h"
#include "graphcore/text_sink.h"
#include "graphcore/values.h"

namespace rastik {

// Keyword rows; the number is both the search order and the slot.
enum Keyword : int {
  kId = 0, kName, kOutput, kInject, kGrid, kInitialize, kReset, kPrefix, kPostfix,
  kLprefix, kLpostfix, kScheme, kEject, kAbort, kPenmap, kDpi, kSetcopies, kAuxinit,
  kDupesc, kMaximgk,
  kImageId = 20, kImageName, kLength, kClip, kRecalc, kResize, kYskip, kXskip,
  kXoffset, kSymsize, kPensize,
  kKeywordCount = 31,
};
inline constexpr int kFirstImageKeyword = 20;
inline constexpr int kImageKeywordCount = 11;

struct KeywordRow {
  std::string_view name;
  int abbreviation;
  graphcore::ValueType type;
  int minimum;
  int maximum;
  bool required;
  const char* default_text;  // nullptr: no default
};
extern const KeywordRow kKeywords[kKeywordCount];

// A parsed value. Slots that inherit it share it, so a change made to it
// (the scaling check, option overrides) is seen through each of them.
struct Value {
  graphcore::ValueType type = graphcore::ValueType::text;
  std::vector<uint8_t> data;  // as parse_value stored it
  unsigned line = 0;          // device-file line it came from (0: a default)
};

inline constexpr int kNoValue = -1;

struct Image {
  bool has_name = false;
  std::string name;
  int slot[kImageKeywordCount];  // value index, or kNoValue; slot k is row 20 + k
};

struct Layout {
  bool has_name = false;
  std::string name;
  int slot[kKeywordCount];
  std::vector<Image> images;
};

struct DeviceConfig {
  std::vector<Layout> layouts;
  std::vector<Value> values;
  int64_t arena_size = 0;
  int64_t arena_used = 0;
};

// Return codes of reading and selecting.
inline constexpr int kDeviceFileError = 1;   // after "Error discovered at line ..."
inline constexpr int kNoLayouts = 2;
inline constexpr int kLayoutNotDefined = 3;

// Reads the whole device file (tokenized with a 255-byte token buffer) into
// a table of table_kb KB and completes every layout. Returns 0,
// kDeviceFileError after a message, or graphcore::kPrematureEndCode.
int read_device_file(graphcore::ByteReader& reader, int table_kb, DeviceConfig& config,
                     graphcore::TextSink& console);

// The layout the run uses: the first, or the first of the given name.
// Prints "No layouts defined in ..." / "Layout X not defined in ..." and
// returns kNoLayouts / kLayoutNotDefined.
int select_layout(const DeviceConfig& config, const std::string* name,
                  std::string_view file_name, graphcore::TextSink& console, int* layout);

// The "devmap" listing.
void print_device_map(const DeviceConfig& config, std::string_view file_name,
                      graphcore::TextSink& console);

// Value lookups. The layout's value of a row (any of 0-30), or nullptr.
Value* layout_value(DeviceConfig& config, const Layout& layout, int row);
const Value* layout_value(const DeviceConfig& config, const Layout& layout, int row);
// An image's value of an image row (20-30).
const Value* image_value(const DeviceConfig& config, const Image& image, int row);

// The bytes of a byte-like value: byte, digit and tenths lists without their
// count byte; fixed lists as stored; text up to its zero byte.
std::span<const uint8_t> value_bytes(const Value* value);
std::string value_string(const Value* value);
// The n-th word of a word list (0 when absent).
int value_word(const Value* value, int n);
// The n-th name of a name list; empty when the list is shorter or the name
// is empty.
std::string value_name(const Value* value, int n);

}  // namespace rastik
