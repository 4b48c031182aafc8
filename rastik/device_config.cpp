/*
 * Parses nested layout and image blocks into a table of values, then fills the gaps in their
 * slots. read_device_file runs the tokenizer over the top level, read_layout and read_image over
 * the bodies, and keyword_value turns one keyword(value) token into a stored Value. Once the whole
 * file is read, complete() hands values down from the first layout to the others and from a layout
 * to its images, so that later lookups need no search. These functions share one Reader, and the
 * space used is counted in the config as they go. select_layout, print_device_map and the value
 * functions work on the finished table.
 */
#include "rastik/device_config.h"

#include <cstring>

#include "graphcore/break_state.h"
#include "graphcore/tokenizer.h"
#include "rastik/count_format.h"

namespace rastik {

using graphcore::ValueType;

// Order matters: it is the search order of keywords and the slot order.
const KeywordRow kKeywords[kKeywordCount] = {
    {"_id", 3, ValueType::text, 0, 11, false, nullptr},
    {"name", 4, ValueType::text, 0, 71, false, nullptr},
    {"output", 3, ValueType::name_list, 1, 67, false, "PRN:,PRN"},
    {"inject", 3, ValueType::name_list, 1, 67, false, ",INJ"},
    {"grid", 3, ValueType::word_list, 2, 2, true, "0,0"},
    {"initialize", 4, ValueType::byte_list, 0, 0, false, nullptr},
    {"reset", 3, ValueType::byte_list, 0, 0, false, nullptr},
    {"prefix", 3, ValueType::byte_list, 0, 0, false, nullptr},
    {"postfix", 4, ValueType::byte_list, 0, 0, false, nullptr},
    {"lprefix", 4, ValueType::byte_list, 0, 0, false, nullptr},
    {"lpostfix", 5, ValueType::byte_list, 0, 0, false, nullptr},
    {"scheme", 6, ValueType::fixed_byte_list, 10, 10, true, nullptr},
    {"eject", 2, ValueType::byte_list, 0, 0, false, nullptr},
    {"abort", 5, ValueType::byte_list, 0, 0, false, nullptr},
    {"penmap", 6, ValueType::digit_list, 1, 9, false, "123456789"},
    {"dpi", 3, ValueType::word_list, 2, 2, true, "0,0"},
    {"setcopies", 4, ValueType::byte_list, 0, 240, false, nullptr},
    {"auxinit", 6, ValueType::byte_list, 0, 0, false, nullptr},
    {"dupesc", 6, ValueType::byte_list, 1, 0, false, nullptr},
    {"maximgk", 7, ValueType::word_list, 1, 1, false, "0"},
    {"_id", 3, ValueType::text, 0, 11, false, nullptr},
    {"name", 4, ValueType::text, 0, 71, false, nullptr},
    {"length", 3, ValueType::word_list, 2, 2, true, "450,600"},
    {"clip", 4, ValueType::word_list, 2, 2, true, "0,0"},
    {"recalc", 5, ValueType::fixed_byte_list, 1, 1, false, "4"},
    {"resize", 5, ValueType::fixed_byte_list, 1, 1, false, nullptr},
    {"yskip", 3, ValueType::fixed_byte_list, 4, 4, false, "3,2,1,1"},
    {"xskip", 3, ValueType::fixed_byte_list, 4, 4, false, "8,6,4,2"},
    {"xoffset", 3, ValueType::fixed_byte_list, 4, 4, false, "4,3,2,1"},
    {"symsize", 6, ValueType::tenths_list, 7, 7, false, "0,0,0,0,0,0,0"},
    {"pensize", 6, ValueType::digit_list, 9, 9, false, "111111111"},
};

namespace {

// Sizes of the table's records, as the arena is carved: a link, a name and
// one slot per keyword, each a 16-bit word.
constexpr int64_t kLayoutRecordBytes = 2 + 2 + 2 + 2 * kKeywordCount;
// Comes to 26 bytes: two words and 11 slots of 2 bytes each. The layout record has a third word
// and 31 slots, 68 bytes.
constexpr int64_t kImageRecordBytes = 2 + 2 + 2 * kImageKeywordCount;
// Room a single value is parsed into before it is carved.
constexpr int kValueSpace = 256;

// State shared by the parsing functions. The config and console are references, so the caller's
// objects must outlive it.
struct Reader {
  DeviceConfig& config;
  graphcore::Tokenizer tok;
  graphcore::TextSink& console;
};

// Both views are copied into strings first because "%s" needs a terminating zero, which a
// string_view does not promise.
int syntax_error(Reader& r, unsigned line, std::string_view message, std::string_view text) {
  std::string m(message), t(text);
  graphcore::print(r.console, "Error discovered at line %u of device file:\n%s %s\n", line,
                   m.c_str(), t.c_str());
  return kDeviceFileError;
}

// Reports at the tokenizer's current line. Use the form with an explicit line when the error is
// found later than the text was read, as in complete().
int syntax_error(Reader& r, std::string_view message, std::string_view text) {
  return syntax_error(r, r.tok.line, message, text);
}

// Returns the same code as a syntax error, so callers can tell the two apart only by the message
// printed.
int out_of_table(Reader& r, const char* what) {
  graphcore::print(r.console,
                   "out of configuration table memory for %s: use larger '/$' option\n", what);
  return kDeviceFileError;
}

// Only counts; no storage is handed out. A refused request leaves arena_used alone: with a 1 KB
// table and 1000 bytes used, an image record of 26 would make 1026, over 1024, and is refused with
// the count still at 1000.
bool carve(DeviceConfig& config, int64_t bytes) {
  if (config.arena_used + bytes > config.arena_size) return false;
  config.arena_used += bytes;
  return true;
}

// substr stops at the end of s, so a string shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Parses a value of the row; 0 with *index set, or the parse result.
int parse_row_value(DeviceConfig& config, int row, std::string_view text, unsigned line,
                    int* index, bool* out_of_memory) {
  *out_of_memory = false;
  const KeywordRow& k = kKeywords[row];
  uint8_t buffer[kValueSpace];
  int got = graphcore::parse_value(k.type, text, buffer, k.minimum, k.maximum, kValueSpace);
  if (got < 0) return got;
  // The first stored byte is the count and the text follows it. Checking here rejects a bad copy
  // request at the line that holds it, before any table space is taken.
  if (row == kSetcopies && !is_safe_count_format(buffer + 1, buffer[0]))
    return graphcore::kInvalidValue;
  // An empty value is still charged one byte. Running out of table is told through the flag with a
  // return of 0, so a caller must test the flag before the result.
  if (!carve(config, got > 0 ? got : 1)) {
    *out_of_memory = true;
    return 0;
  }
  Value v;
  v.type = k.type;
  v.data.assign(buffer, buffer + got);
  v.line = line;
  // Slots keep the index and not a pointer, because growing this vector can move the values
  // already in it.
  config.values.push_back(std::move(v));
  *index = static_cast<int>(config.values.size() - 1);
  return 0;
}

// Accepts any leading part of a keyword that is at least as long as its abbreviation; the first
// matching row in the range wins. "lpre" gives lprefix, but "lpos" gives -1 because lpostfix needs
// five letters. The range settles words listed twice: "name" is row 1 when searched from 0 and row
// 21 when searched from the first image row.
int find_keyword(std::string_view word, int first, int last) {
  for (int row = first; row <= last; ++row) {
    const KeywordRow& k = kKeywords[row];
    if (word.size() >= size_t(k.abbreviation) && word.size() <= k.name.size() &&
        k.name.substr(0, word.size()) == word)
      return row;
  }
  return -1;
}

// A token ended by ")": keyword(value). slots has one entry per row of
// first..last.
int keyword_value(Reader& r, int* slots, int first, int last, bool* has_name,
                  std::string* name) {
  const std::string& token = r.tok.token;
  // The closing parenthesis was the delimiter and is not part of the token, so "grid(450,600"
  // splits into "grid" and "450,600". Only the first "(" splits; a later one stays in the value.
  size_t open = token.find('(');
  if (open == std::string::npos)
    return syntax_error(r, "\"(\" or \")\" out of place, last read:", token);
  std::string word = token.substr(0, open), text = token.substr(open + 1);
  if (word.empty()) return syntax_error(r, "Bad format; invalid token:", text);
  int row = find_keyword(word, first, last);
  if (row < 0) return syntax_error(r, "keyword", word);
  int index = kNoValue;
  bool full = false;
  int rc = parse_row_value(r.config, row, text, r.tok.line, &index, &full);
  // Tested ahead of rc, which is 0 in this case too while index is still kNoValue.
  if (full) return out_of_table(r, "value");
  if (rc == graphcore::kTooFewValues) return syntax_error(r, "- missing value(s) for", word);
  if (rc < 0) return syntax_error(r, "value for", word);
  // A keyword given twice keeps its last value. The earlier one stays in the table and its bytes
  // stay counted.
  slots[row - first] = index;
  // An _id value replaces the name taken from the block's opening, and an empty one leaves the
  // block without a name. Inheriting this slot later does not touch the name, which is set only
  // here and when the block is opened.
  if (row == kId || row == kImageId) {
    std::string id = value_string(&r.config.values[size_t(index)]);
    *has_name = !id.empty();
    *name = id;
  }
  return 0;
}

// "(" is not among the delimiters, so it stays inside the token, where keyword_value looks for it.
const graphcore::DelimiterSet& body_delimiters() {
  static const graphcore::DelimiterSet set = graphcore::DelimiterSet::of("{;})", true);
  return set;
}

// Fills the last image of the layout, so the caller must have added it already. Nested images are
// refused, which also means the vector cannot grow while the reference is held.
int read_image(Reader& r, Layout& layout) {
  Image& image = layout.images.back();
  while (true) {
    int rc = graphcore::next_token(r.tok, body_delimiters());
    if (rc != 0) return rc;
    const std::string& token = r.tok.token;
    switch (r.tok.delimiter) {
      case '}':
        if (!token.empty()) return syntax_error(r, "Bad format; invalid token:", token);
        return 0;
      case '{':
        if (starts_with(token, "image")) return syntax_error(r, "\"images\" cannot be nested", token);
        return syntax_error(r, "Bad structure name", token);
      case ')':
        rc = keyword_value(r, image.slot, kFirstImageKeyword, kKeywordCount - 1, &image.has_name,
                           &image.name);
        if (rc != 0) return rc;
        break;
      case ';':
      case graphcore::kEndOfDataByte:
        // Empty tokens come from blank statements, such as the ";" after a closing parenthesis,
        // and are skipped. Text left over here had no ")" to end it: it is either a value still
        // open or a bare word.
        if (token.empty()) break;
        if (token.find('(') != std::string::npos)
          return syntax_error(r, "Open parentheses; last read:", token);
        return syntax_error(r, "Invalid keyword", token);
      default:  // a token longer than the buffer
        return syntax_error(r, "Bad format; invalid token:", token);
    }
  }
}

int read_layout(Reader& r, Layout& layout) {
  while (true) {
    int rc = graphcore::next_token(r.tok, body_delimiters());
    if (rc != 0) return rc;
    const std::string token = r.tok.token;
    switch (r.tok.delimiter) {
      case '}':
        if (!token.empty()) return syntax_error(r, "Bad format; invalid token:", token);
        return 0;
      case '{': {
        if (starts_with(token, "layout"))
          return syntax_error(r, "\"layouts\" cannot be nested", token);
        if (!starts_with(token, "image")) return syntax_error(r, "Bad structure name", token);
        // What follows the five letters of "image" is the name, so "image2" is named "2" and a
        // plain "image" has none.
        std::string name = token.substr(5);
        if (!carve(r.config, kImageRecordBytes)) return out_of_table(r, "image table");
        if (!name.empty()) {
          // The extra byte is for the terminating zero the name would have in the table.
          if (!carve(r.config, int64_t(name.size()) + 1)) return out_of_table(r, "image");
          for (const Image& other : layout.images)
            if (other.has_name && other.name == name) return syntax_error(r, "Duplicate name", name);
        }
        Image image;
        image.has_name = !name.empty();
        image.name = name;
        // The slot array has no initializer of its own, and complete() relies on kNoValue to see
        // which keywords were not given.
        std::fill(std::begin(image.slot), std::end(image.slot), kNoValue);
        layout.images.push_back(image);
        rc = read_image(r, layout);
        if (rc != 0) return rc;
        break;
      }
      case ')':
        // The range covers the image rows as well, so a layout may set "length" or "clip" for its
        // images. "_id" and "name" match the layout's own rows first, so rows 20 and 21 of a
        // layout stay empty and images do not inherit a name or description from it.
        rc = keyword_value(r, layout.slot, 0, kKeywordCount - 1, &layout.has_name, &layout.name);
        if (rc != 0) return rc;
        break;
      case ';':
      case graphcore::kEndOfDataByte:
        if (token.empty()) break;
        if (token.find('(') != std::string::npos)
          return syntax_error(r, "Open parentheses; last read:", token);
        return syntax_error(r, "Invalid keyword", token);
      default:
        return syntax_error(r, "Bad format; invalid token:", token);
    }
  }
}

// Fills an empty slot: from the source value, else the default, else the
// required check.
int complete_slot(Reader& r, int* slot, int row, int source) {
  // A value the block gave itself wins over the source, the source over the default, and a
  // required keyword fails only when all three are absent.
  if (*slot != kNoValue) return 0;
  if (source != kNoValue) {
    *slot = source;
    return 0;
  }
  const KeywordRow& k = kKeywords[row];
  if (k.default_text != nullptr) {
    bool full = false;
    int rc = parse_row_value(r.config, row, k.default_text, 0, slot, &full);
    if (full) return out_of_table(r, "value");
    return rc == 0 ? 0 : kDeviceFileError;
  }
  if (k.required) return syntax_error(r, "- required keyword missing:", k.name);
  return 0;
}

// The order matters. Layout 0 is completed first, so its defaults are there for the others to
// take; each layout's own slots are then filled before its images draw on them. If no block gives
// "length", "450,600" is parsed once and all slots for it share that index.
int complete(Reader& r) {
  DeviceConfig& c = r.config;
  for (size_t li = 0; li < c.layouts.size(); ++li) {
    for (int row = 0; row < kKeywordCount; ++row) {
      int source = li == 0 ? kNoValue : c.layouts[0].slot[row];
      int rc = complete_slot(r, &c.layouts[li].slot[row], row, source);
      if (rc != 0) return rc;
    }
    Layout& layout = c.layouts[li];
    for (Image& image : layout.images) {
      for (int k = 0; k < kImageKeywordCount; ++k) {
        int rc = complete_slot(r, &image.slot[k], kFirstImageKeyword + k,
                               layout.slot[kFirstImageKeyword + k]);
        if (rc != 0) return rc;
      }
    }
    // A line count written through a format is checked like the copy
    // request: only one integer field and nothing that reads memory.
    const Value* scheme = layout_value(c, layout, kScheme);
    const Value* lprefix = layout_value(c, layout, kLprefix);
    // This has to wait until the slots are filled, since either the scheme or the lprefix may be
    // inherited. The size test guards the read of the fourth scheme byte.
    if (scheme && scheme->data.size() > 3 && scheme->data[3] == 3 && lprefix) {
      std::span<const uint8_t> text = value_bytes(lprefix);
      if (!is_safe_count_format(text.data(), text.size()))
        return syntax_error(r, lprefix->line ? lprefix->line : r.tok.line, "value for", "lprefix");
    }
  }
  return 0;
}

}  // namespace

// Reads top-level blocks until the data ends between two of them, then completes the slots. The
// config is cleared first, so nothing from an earlier read survives; after an error it holds what
// was read so far and its slots may be unfilled.
int read_device_file(graphcore::ByteReader& reader, int table_kb, DeviceConfig& config,
                     graphcore::TextSink& console) {
  config = DeviceConfig{};
  config.arena_size = int64_t{table_kb} * 1024;
  Reader r{config, {}, console};
  graphcore::start_tokenizer(r.tok, reader, graphcore::kDeviceFileTokenCapacity);
  static const graphcore::DelimiterSet top = graphcore::DelimiterSet::of("{", true);
  while (true) {
    int rc = graphcore::next_token(r.tok, top);
    if (rc != 0) return rc;
    const std::string token = r.tok.token;
    if (r.tok.delimiter == graphcore::kEndOfDataByte && token.empty()) break;
    if (r.tok.delimiter != '{') return syntax_error(r, "Bad format; invalid token:", token);
    if (token.empty()) return syntax_error(r, "Missing structure id:", "layout");
    if (!starts_with(token, "layout")) return syntax_error(r, "Incorrect ID keyword", token);
    std::string name = token.substr(6);
    if (!carve(config, kLayoutRecordBytes))
      return out_of_table(r, name.c_str());
    if (!name.empty() && !carve(config, int64_t(name.size()) + 1)) return out_of_table(r, "device");
    for (const Layout& other : config.layouts)
      if (other.has_name && !name.empty() && other.name == name)
        return syntax_error(r, "Duplicate name", name);
    // Only the first layout may go unnamed, as it can be chosen without a name.
    if (!config.layouts.empty() && name.empty()) return syntax_error(r, "Must have name for", "device");
    Layout layout;
    layout.has_name = !name.empty();
    layout.name = name;
    std::fill(std::begin(layout.slot), std::end(layout.slot), kNoValue);
    config.layouts.push_back(std::move(layout));
    // The reference stays good during the call because read_layout adds images but no layouts.
    rc = read_layout(r, config.layouts.back());
    if (rc != 0) return rc;
  }
  return complete(r);
}

int select_layout(const DeviceConfig& config, const std::string* name,
                  std::string_view file_name, graphcore::TextSink& console, int* layout) {
  std::string file(file_name);
  if (config.layouts.empty()) {
    graphcore::print(console, "No layouts ");
    graphcore::print(console, "defined in %s.\n", file.c_str());
    return kNoLayouts;
  }
  if (name == nullptr) {
    *layout = 0;
    return 0;
  }
  for (size_t i = 0; i < config.layouts.size(); ++i) {
    const Layout& l = config.layouts[i];
    // An empty name asked for matches a layout without a name.
    if (l.has_name ? l.name == *name : name->empty()) {
      *layout = static_cast<int>(i);
      return 0;
    }
  }
  graphcore::print(console, "Layout %s not ", name->c_str());
  graphcore::print(console, "defined in %s.\n", file.c_str());
  return kLayoutNotDefined;
}

void print_device_map(const DeviceConfig& config, std::string_view file_name,
                      graphcore::TextSink& console) {
  std::string file(file_name);
  graphcore::print(console, "(Map of device file %s requested)\n", file.c_str());
  for (const Layout& layout : config.layouts) {
    // Polled for each layout and image, so a cancel cuts a long listing short.
    if (graphcore::cancel_requested()) return;
    graphcore::print(console, "layout %s", layout.has_name ? layout.name.c_str() : "");
    const Value* description = layout_value(config, layout, kName);
    std::string text = value_string(description);
    if (!text.empty()) graphcore::print(console, ": %s", text.c_str());
    graphcore::print(console, "\n");
    for (const Image& image : layout.images) {
      if (graphcore::cancel_requested()) return;
      // The empty string in a field of seven indents the image lines under their layout.
      graphcore::print(console, "%7simage %s", "", image.has_name ? image.name.c_str() : "");
      std::string d = value_string(image_value(config, image, kImageName));
      if (!d.empty()) graphcore::print(console, ": %s", d.c_str());
      graphcore::print(console, "\n");
    }
  }
}

Value* layout_value(DeviceConfig& config, const Layout& layout, int row) {
  int index = layout.slot[row];
  return index == kNoValue ? nullptr : &config.values[size_t(index)];
}

const Value* layout_value(const DeviceConfig& config, const Layout& layout, int row) {
  int index = layout.slot[row];
  return index == kNoValue ? nullptr : &config.values[size_t(index)];
}

const Value* image_value(const DeviceConfig& config, const Image& image, int row) {
  // Takes the keyword row, not the slot number: row 22, length, is slot 2. Rows below 20 would
  // index before the array.
  int index = image.slot[row - kFirstImageKeyword];
  return index == kNoValue ? nullptr : &config.values[size_t(index)];
}

std::span<const uint8_t> value_bytes(const Value* value) {
  if (value == nullptr || value->data.empty()) return {};
  const std::vector<uint8_t>& d = value->data;
  switch (value->type) {
    case ValueType::byte_list:
    case ValueType::digit_list:
    case ValueType::tenths_list: {
      // The count byte is capped by the bytes really stored, so the span cannot run past the data.
      size_t n = std::min<size_t>(d[0], d.size() - 1);
      return {d.data() + 1, n};
    }
    case ValueType::text: {
      const void* z = std::memchr(d.data(), 0, d.size());
      size_t n = z ? size_t(static_cast<const uint8_t*>(z) - d.data()) : d.size();
      return {d.data(), n};
    }
    default:
      return {d.data(), d.size()};
  }
}

std::string value_string(const Value* value) {
  // A missing value gives an empty span and so an empty string; callers need not test for null.
  std::span<const uint8_t> b = value_bytes(value);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

int value_word(const Value* value, int n) {
  // Word n takes bytes 2n and 2n + 1, so the second word (n = 1) needs at least four bytes.
  if (value == nullptr || value->data.size() < size_t(2 * n + 2)) return 0;
  return graphcore::word_list_entry(value->data.data(), n);
}

std::string value_name(const Value* value, int n) {
  if (value == nullptr) return {};
  return std::string(
      graphcore::name_list_entry(value->data.data(), int(value->data.size()), n));
}

}  // namespace rastik
