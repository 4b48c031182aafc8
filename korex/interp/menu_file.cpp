/*
 * Decodes the menu file from bytes in memory: the header, the directory of items and topics, help
 * texts, and dialogs. The directory supplies offsets, which read_menu_text and read_dialog check
 * against the file's size when they are used, not when the directory is read. Results are copies,
 * so the file's bytes may go away afterwards. Damage is reported as kMenuNotKorexFormat, and the
 * output may then be partly filled.
 */
#include "korex/interp/menu_file.h"

#include <algorithm>
#include <cstring>

#include "korex/interp/little_endian.h"

namespace korex {

namespace {

constexpr int kBannerBytes = 70;
constexpr int kRowCount = 25;
constexpr int kColumnCount = 80;
constexpr int kFieldBytes = 14;
constexpr int kLabelBytes = 6;
constexpr int kDialogHeadBytes = 6;

// A name that fills its field has no NUL after it, so the length is bounded by the field.
std::string fixed_name(const uint8_t* p, size_t bytes) {
  const char* s = reinterpret_cast<const char*>(p);
  return std::string(s, strnlen(s, bytes));
}

}  // namespace

bool read_menu_header(const uint8_t* data, size_t size, std::string& banner) {
  // A file shorter than the header still passes on its signature: what was
  // read is the header. Its directory is checked when the menus are run.
  if (size < 5 || std::memcmp(data, "ZMXP", 4) != 0 || data[4] != kMenuFormByte) return false;
  banner = fixed_name(data + 5, std::min(size - 5, size_t(kBannerBytes)));
  return true;
}

int read_menu_directory(const uint8_t* data, size_t size, MenuDirectory& dir) {
  dir = MenuDirectory{};
  // This one test covers the whole directory; the limits on the two counts below then bound how
  // far the table loops go.
  if (size < size_t(kMenuDirectoryOffset + kMenuDirectoryBytes)) return kMenuNotKorexFormat;
  const uint8_t* d = data + kMenuDirectoryOffset;
  const int items = get16(d), topics = get16(d + 2);
  if (items > kMenuMaxItems || topics > kMenuMaxTopics) return kMenuNotKorexFormat;
  dir.dialog_legend = get32(d + 4);
  dir.empty_help = get32(d + 8);
  dir.default_help = get32(d + 12);
  dir.menu_legend = get32(d + 16);
  dir.menu_help = get32(d + 20);
  dir.title = get32(d + 24);
  for (int i = 0; i < items; ++i) {
    MenuItem item;
    item.name = fixed_name(d + 44 + i * kMenuItemNameBytes, kMenuItemNameBytes);
    item.level = d[572 + i];
    item.dialog = get32(d + 620 + i * 4);
    dir.items.push_back(std::move(item));
  }
  for (int i = 0; i < topics; ++i) {
    MenuTopic topic;
    // The last byte of a topic's name field is not taken as part of the name.
    topic.name = fixed_name(d + 812 + i * kMenuTopicNameBytes, kMenuTopicNameBytes - 1);
    topic.text = get32(d + 1460 + i * 4);
    dir.topics.push_back(std::move(topic));
  }
  return 0;
}

// Bytes below 0x80 stand for themselves. A higher byte b repeats the byte after it b - 0x7e times,
// from 2 for 0x80 to 129 for 0xff: 41 83 2d gives "A-----". A 0 in place of a plain or count byte
// ends the text.
std::string decompress_menu_bytes(const uint8_t* bytes, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    if (b == 0) break;
    if (b < 0x80) {
      out.push_back(char(b));
      continue;
    }
    if (i + 1 >= n) break;  // a run without its byte: the text ends here
    const uint8_t c = bytes[++i];
    // A run of zeros adds nothing, but unlike a plain 0 it does not end the text.
    if (c != 0) out.append(size_t(b - 0x7e), char(c));
  }
  return out;
}

// A text is one form byte, then lines that each begin with their length, then a length of 0. A
// negative offset means there is no text and counts as success with no lines.
int read_menu_text(const uint8_t* data, size_t size, int32_t offset, MenuText& text) {
  text = MenuText{};
  if (offset < 0) return 0;
  size_t at = size_t(offset);
  if (at >= size) return kMenuNotKorexFormat;
  text.boxed = data[at++] == kMenuBoxedForm;
  for (;;) {
    if (at >= size) return kMenuNotKorexFormat;  // no closing length 0
    const size_t length = data[at++];
    if (length == 0) return 0;
    // Comparing with the bytes that are left, instead of adding to `at`, cannot overflow.
    if (length > size - at) return kMenuNotKorexFormat;
    text.lines.push_back(decompress_menu_bytes(data + at, length));
    at += length;
  }
}

std::string Dialog::plain(int offset) const {
  if (offset < 0 || size_t(offset) >= area.size()) return {};
  const char* s = reinterpret_cast<const char*>(area.data() + offset);
  return std::string(s, strnlen(s, area.size() - size_t(offset)));
}

std::string Dialog::compressed(int offset) const {
  if (offset < 0 || size_t(offset) >= area.size()) return {};
  return decompress_menu_bytes(area.data() + offset, area.size() - size_t(offset));
}

// The labels' count comes first in the head, but the fields' records come first in the body.
// Offset 0 is refused, as it marks an item without a dialog.
int read_dialog(const uint8_t* data, size_t size, int32_t offset, Dialog& dialog) {
  dialog = Dialog{};
  if (offset <= 0 || size_t(offset) >= size || size - size_t(offset) < size_t(kDialogHeadBytes))
    return kMenuNotKorexFormat;
  const uint8_t* p = data + offset;
  const int labels = get16(p), fields = get16(p + 2), text_bytes = get16(p + 4);
  if (labels > kDialogMaxLabels || fields > kDialogMaxFields || text_bytes > kDialogMaxText)
    return kMenuNotKorexFormat;
  // Checked once for the whole dialog, so the loops below need no bounds tests: 2 fields, 3 labels
  // and 20 text bytes need 6 + 28 + 18 + 20 = 72.
  const size_t need = size_t(kDialogHeadBytes + fields * kFieldBytes + labels * kLabelBytes + text_bytes);
  if (need > size - size_t(offset)) return kMenuNotKorexFormat;
  const uint8_t* f = p + kDialogHeadBytes;
  for (int i = 0; i < fields; ++i, f += kFieldBytes) {
    DialogField field;
    field.row = f[0];
    field.column = f[1];
    field.text = get16s(f + 2);
    field.width = get16s(f + 4);
    field.help = get32(f + 6);
    field.prefix = get16s(f + 10);
    field.suffix = get16s(f + 12);
    if (field.row >= kRowCount || field.column >= kColumnCount || field.width < 0) return kMenuNotKorexFormat;
    dialog.fields.push_back(field);
  }
  for (int i = 0; i < labels; ++i, f += kLabelBytes) {
    DialogLabel label;
    label.row = f[0];
    label.column = f[1];
    label.text = get16s(f + 3);
    if (label.row >= kRowCount || label.column >= kColumnCount) return kMenuNotKorexFormat;
    dialog.labels.push_back(label);
  }
  // f now stands just past the last label, where the text area begins. Text offsets in fields and
  // labels count from here; plain and compressed check them when used.
  dialog.area.assign(f, f + text_bytes);
  return 0;
}

}  // namespace korex
