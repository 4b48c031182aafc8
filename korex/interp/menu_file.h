// The menu file: its start-up header, the menu directory, texts and dialogs.
//
// Layout (integers least significant byte first; a file offset counts from
// the start of the file):
//   0     "ZMXP", the byte 5
//   5     zero-terminated text shown at start-up (up to 70 bytes)
//   75    the directory (1748 bytes): item and topic counts, the file offsets
//         of the legends, help texts and title, 48 item names (11 bytes),
//         levels and dialog offsets, 72 topic names (9 bytes) and offsets
//   ...   texts: a form byte (1 boxed), then lines of a length byte L and
//         L bytes (the compressed line and its zero), a length 0 ending it
//   ...   dialogs: label, field and text-area sizes, 14-byte fields, 6-byte
//         labels, the text area
// Compressed text: a byte b >= 0x80 stands for b - 0x7e copies of the next.
//
// The readers check every count and offset against the file and its limits:
// a damaged file gives kMenuNotKorexFormat and is never read past its end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korex {

inline constexpr int kMenuNotKorexFormat = 610;
inline constexpr int kMenuHeaderBytes = 75;
inline constexpr int kMenuDirectoryOffset = 75;
inline constexpr int kMenuDirectoryBytes = 1748;
inline constexpr int kMenuMaxItems = 48;
inline constexpr int kMenuMaxTopics = 72;
inline constexpr int kMenuItemNameBytes = 11;
inline constexpr int kMenuTopicNameBytes = 9;
inline constexpr int kDialogMaxLabels = 20;
inline constexpr int kDialogMaxFields = 20;
inline constexpr int kDialogMaxText = 1000;
inline constexpr uint8_t kMenuFormByte = 5;
inline constexpr uint8_t kMenuBoxedForm = 1;
inline constexpr int kNoTextOffset = -1;

// The start-up check of the first 75 bytes: the signature, the form byte,
// and the text to show (up to its zero). False for anything else.
bool read_menu_header(const uint8_t* data, size_t size, std::string& banner);

struct MenuItem {
  std::string name;
  int level = 0;
  int32_t dialog = 0;  // 0: the item opens a submenu
};
struct MenuTopic {
  std::string name;
  int32_t text = kNoTextOffset;
};
struct MenuDirectory {
  int32_t dialog_legend = kNoTextOffset;
  int32_t empty_help = kNoTextOffset;    // F1 on an empty place
  int32_t default_help = kNoTextOffset;  // F1 on an unknown word
  int32_t menu_legend = kNoTextOffset;
  int32_t menu_help = kNoTextOffset;
  int32_t title = kNoTextOffset;
  std::vector<MenuItem> items;
  std::vector<MenuTopic> topics;
};

// Returns 0, or kMenuNotKorexFormat when the file is too short for the
// directory or a count passes its limit.
[[nodiscard]] int read_menu_directory(const uint8_t* data, size_t size, MenuDirectory& dir);

struct MenuText {
  bool boxed = false;
  std::vector<std::string> lines;  // decompressed
};
// Returns 0, or kMenuNotKorexFormat when the offset lies outside the file or
// a line runs past it or the text has no end. A negative offset is an empty
// text (nothing to show).
[[nodiscard]] int read_menu_text(const uint8_t* data, size_t size, int32_t offset, MenuText& text);

struct DialogField {
  int row = 0, column = 0;
  int text = 0;                    // default value (compressed; < 1 empty) or fixed text (plain)
  int width = 0;
  int32_t help = kNoTextOffset;    // negative: the default help text
  int prefix = -1, suffix = -1;    // plain texts; -1 none
  bool fixed() const { return row == 0 && column == 0; }
};
struct DialogLabel {
  int row = 0, column = 0;
  int text = 0;  // compressed
};
struct Dialog {
  std::vector<DialogField> fields;
  std::vector<DialogLabel> labels;
  std::vector<uint8_t> area;  // the text area
  // Texts of the area; an offset outside it, or a text without its zero
  // inside it, reads up to the end of the area.
  std::string plain(int offset) const;
  std::string compressed(int offset) const;
};
// Returns 0, or kMenuNotKorexFormat for counts past their limits, a record
// that passes the end of the file, or a field or label outside the screen.
[[nodiscard]] int read_dialog(const uint8_t* data, size_t size, int32_t offset, Dialog& dialog);

// Decompresses bytes up to the first zero that is not the byte of a run.
std::string decompress_menu_bytes(const uint8_t* bytes, size_t n);

}  // namespace korex
