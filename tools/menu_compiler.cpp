// Menu compiler: turns a readable menu source into the menu file korex
// opens at start-up.
//
//   korex_menuc OUTPUT SOURCE
//
// The source, line by line (# starts a comment line; strings in double
// quotes, with \" and \\ inside):
//   banner "text"                      shown at start-up (at most 69 characters)
//   text NAME [boxed]                  a text: the lines up to a line "end"
//   topic NAME TEXT                    F1 on the word NAME shows TEXT
//   item LEVEL NAME submenu            opens the level of the next item
//   item LEVEL NAME dialog DIALOG
//   dialog NAME ... end                with these lines inside:
//     label ROW COLUMN "text"
//     field ROW COLUMN WIDTH [default "v"] [prefix "p"] [suffix "s"] [help TEXT]
//     fixed "text"                     a piece that always goes into the command
// The texts named title, menu-legend, menu-help, dialog-legend, empty-help
// and default-help fill the places of the same names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "write_output.h"

namespace {

// Five bytes of file mark, up to 69 of banner and a closing zero: 5 + 69 + 1 = 75.
constexpr int kHeaderBytes = 75;
// The directory has fixed places for 48 items and 72 topics. Its last table starts at 1460 and
// takes 72 * 4 = 288 bytes, which ends it at 1748. Raising either limit moves the tables behind it
// and changes the offsets written out in main.
constexpr int kDirectoryBytes = 1748;
constexpr int kMaxItems = 48;
constexpr int kMaxTopics = 72;
constexpr int kMaxItemName = 10;
constexpr int kMaxTopicName = 8;
constexpr int kMaxBanner = 69;
constexpr int kMaxDialogText = 1000;
constexpr int kMaxDialogEntries = 20;
// The mark 0x7e + count must fit in one byte, so a run has at most 129 bytes; longer ones are
// split.
constexpr int kMaxRun = 0xff - 0x7e;

struct Text {
  bool boxed = false;
  std::vector<std::string> lines;
  // Position in the output file, known only once main has written the text; -1 until then.
  int32_t offset = -1;
};
struct Field {
  bool fixed = false;
  int row = 0, column = 0, width = 0;
  std::string value, prefix, suffix, help;
  // These tell a missing prefix or suffix, stored as -1, from one given as "", which gets an
  // offset of its own.
  bool has_prefix = false, has_suffix = false;
};
struct Label {
  int row = 0, column = 0;
  std::string text;
};
struct Dialog {
  std::vector<Field> fields;
  std::vector<Label> labels;
  int32_t offset = -1;
};
// An empty dialog name marks a submenu.
struct Item {
  int level = 0;
  std::string name, dialog;
};
struct Topic {
  std::string name, text;
};

std::string g_source;
// Counts source lines for fail(). After the reading loop it stays at the last line, so errors
// found while writing carry that number.
int g_line = 0;

// Ends the program, so callers need no error path of their own. The output is written by main's
// last statement, so a run that fails here has not written it.
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s:%d: %s\n", g_source.c_str(), g_line, message.c_str());
  std::exit(1);
}

// Words of a line: blanks separate, double quotes hold a string (marked by
// a leading quote in the result).
std::vector<std::string> words_of(const std::string& line) {
  // The line label 3 5 "a \"b\"" gives the words label, 3, 5 and "a "b", the last with its opening
  // quote kept as the mark and no closing one. No word is ever empty: even "" leaves the mark.
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string w;
    if (line[i] == '"') {
      w.push_back('"');
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        // A backslash takes the next character as it is, so \n gives a plain n.
        if (c == '\\' && i < line.size()) {
          w.push_back(line[i++]);
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          w.push_back(c);
        }
      }
      if (!closed) fail("a string without its closing quote");
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') w.push_back(line[i++]);
    }
    words.push_back(w);
  }
  return words;
}

std::string string_word(const std::vector<std::string>& w, size_t i) {
  if (i >= w.size() || w[i].empty() || w[i][0] != '"') fail("a string in double quotes expected");
  return w[i].substr(1);
}

int number_word(const std::vector<std::string>& w, size_t i, int low, int high) {
  if (i >= w.size()) fail("a number expected");
  char* end = nullptr;
  long v = std::strtol(w[i].c_str(), &end, 10);
  // Refuses a word without digits, trailing characters as in 12x, and quoted numbers, whose
  // leading quote stops strtol at once. A number too big for long is clamped by strtol and then
  // fails the range check.
  if (end == w[i].c_str() || *end != '\0' || v < low || v > high)
    fail("a number from " + std::to_string(low) + " to " + std::to_string(high) + " expected: " + w[i]);
  return int(v);
}

// Runs of two or more equal bytes become (0x7e + count, byte); other bytes
// stand for themselves and must be below 0x80.
std::string compress(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t run = 1;
    while (i + run < text.size() && text[i + run] == text[i] && run < size_t(kMaxRun)) ++run;
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Bytes from 0x80 up are run marks to a reader, so a pair of them has to be packed. A pair of
    // lower bytes stays as it is, since packing would save nothing: "aa" is kept, while "aaaa"
    // becomes 0x82 'a'.
    if (run >= 3 || (run == 2 && c >= 0x80)) {
      out.push_back(char(0x7e + run));
      out.push_back(char(c));
    } else {
      // This also catches what a split leaves over: 130 equal high bytes give a run of 129 and a
      // single byte that fails.
      if (c >= 0x80) fail("a single byte beyond ASCII cannot be stored");
      out.append(run, char(c));
    }
    i += run;
  }
  return out;
}

// Low byte first, into room that must already exist; -1 becomes ff ff.
void put16(std::vector<uint8_t>& out, size_t at, int v) {
  out[at] = uint8_t(v & 0xff);
  out[at + 1] = uint8_t((v >> 8) & 0xff);
}
void put32(std::vector<uint8_t>& out, size_t at, int32_t v) {
  for (int k = 0; k < 4; ++k) out[at + size_t(k)] = uint8_t((uint32_t(v) >> (8 * k)) & 0xff);
}

}  // namespace

// Reads the whole source into memory first, then builds the file in one buffer. The writing order
// matters: texts come first, then dialogs, whose fields hold text offsets, and last the directory,
// which points to both. Names may therefore be used in the source before they are defined.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: korex_menuc OUTPUT SOURCE\n");
    return 2;
  }
  g_source = argv[2];
  std::ifstream in(g_source);
  if (!in) {
    std::fprintf(stderr, "korex_menuc: cannot read %s\n", argv[2]);
    return 1;
  }
  std::string banner;
  std::map<std::string, Text> texts;
  // The map sorts by name; this list keeps the source order for writing and, like dialog_order,
  // decides where each block lands.
  std::vector<std::string> text_order;
  std::map<std::string, Dialog> dialogs;
  std::vector<std::string> dialog_order;
  std::vector<Item> items;
  std::vector<Topic> topics;
  std::string line;
  // At most one of these two pointers is set, and it says which block the next line belongs to.
  // They point into maps, whose elements stay in place when others are added.
  Text* open_text = nullptr;
  Dialog* open_dialog = nullptr;
  while (std::getline(in, line)) {
    ++g_line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Text lines are taken raw, before words are split: blank lines and lines with # belong to the
    // text, and only a line that is exactly "end" closes it.
    if (open_text) {
      if (line == "end") open_text = nullptr;
      else open_text->lines.push_back(line);
      continue;
    }
    std::vector<std::string> w = words_of(line);
    if (w.empty() || w[0][0] == '#') continue;
    const std::string& key = w[0];
    if (open_dialog) {
      if (key == "end") {
        open_dialog = nullptr;
      } else if (key == "label") {
        Label l;
        l.row = number_word(w, 1, 0, 24);
        l.column = number_word(w, 2, 0, 79);
        l.text = string_word(w, 3);
        open_dialog->labels.push_back(l);
      } else if (key == "fixed") {
        Field f;
        f.fixed = true;
        f.value = string_word(w, 1);
        open_dialog->fields.push_back(f);
      } else if (key == "field") {
        Field f;
        f.row = number_word(w, 1, 0, 24);
        f.column = number_word(w, 2, 0, 79);
        // Row 0, column 0 is how the file tells a fixed piece, which is written without any other
        // flag.
        if (f.row == 0 && f.column == 0) fail("an input field cannot start at row 0, column 0");
        // Keeps the field inside 80 columns: one that starts at column 70 can be at most 10 wide.
        f.width = number_word(w, 3, 1, 80 - f.column);
        // Options come as a word and its value, hence the step of two.
        for (size_t i = 4; i < w.size(); i += 2) {
          if (w[i] == "default") f.value = string_word(w, i + 1);
          else if (w[i] == "prefix") f.prefix = string_word(w, i + 1), f.has_prefix = true;
          else if (w[i] == "suffix") f.suffix = string_word(w, i + 1), f.has_suffix = true;
          else if (w[i] == "help" && i + 1 < w.size()) f.help = w[i + 1];
          else fail("unknown field word " + w[i]);
        }
        open_dialog->fields.push_back(f);
      } else {
        fail("unknown dialog line " + key);
      }
      // The pointer is tested first because "end" has just cleared it. Fixed pieces count as
      // fields.
      if (open_dialog && (open_dialog->fields.size() > size_t(kMaxDialogEntries) ||
                          open_dialog->labels.size() > size_t(kMaxDialogEntries)))
        fail("a dialog holds at most 20 fields and 20 labels");
      continue;
    }
    if (key == "banner") {
      banner = string_word(w, 1);
      if (banner.size() > size_t(kMaxBanner)) fail("the banner is too long");
    } else if (key == "text" && w.size() >= 2) {
      if (texts.count(w[1])) fail("text " + w[1] + " given twice");
      open_text = &texts[w[1]];
      open_text->boxed = w.size() > 2 && w[2] == "boxed";
      text_order.push_back(w[1]);
    } else if (key == "topic" && w.size() == 3) {
      if (w[1].size() > size_t(kMaxTopicName)) fail("a topic name has at most 8 characters");
      topics.push_back({w[1], w[2]});
    } else if (key == "item" && w.size() >= 4) {
      Item item;
      item.level = number_word(w, 1, 0, 255);
      item.name = w[2];
      if (item.name.size() > size_t(kMaxItemName)) fail("an item name has at most 10 characters");
      if (w[3] == "dialog" && w.size() == 5) item.dialog = w[4];
      else if (w[3] != "submenu") fail("item LEVEL NAME submenu | dialog NAME");
      items.push_back(item);
    } else if (key == "dialog" && w.size() == 2) {
      if (dialogs.count(w[1])) fail("dialog " + w[1] + " given twice");
      open_dialog = &dialogs[w[1]];
      dialog_order.push_back(w[1]);
    } else {
      fail("unknown line " + key);
    }
  }
  if (open_text || open_dialog) fail("the file ends inside a text or dialog");
  if (items.size() > size_t(kMaxItems)) fail("at most 48 items");
  if (topics.size() > size_t(kMaxTopics)) fail("at most 72 topics");

  // The directory's room is reserved now and filled at the end, so the first text starts at 75 +
  // 1748 = 1823. The zero fill also ends the banner and the names, which are copied without a
  // terminator.
  std::vector<uint8_t> out(size_t(kHeaderBytes + kDirectoryBytes), 0);
  out[0] = 'Z', out[1] = 'M', out[2] = 'X', out[3] = 'P', out[4] = 5;
  std::copy(banner.begin(), banner.end(), out.begin() + 5);
  for (const std::string& name : text_order) {
    Text& t = texts[name];
    t.offset = int32_t(out.size());
    out.push_back(t.boxed ? 1 : 0);
    for (const std::string& l : t.lines) {
      std::string c = compress(l);
      if (c.size() + 1 > 255) fail("text " + name + ": a line is too long");
      // The length counts the closing zero, so an empty line is stored as 1, 0 and cannot be taken
      // for the zero length that ends the text. "aaaa" is stored as 3, 0x82, 'a', 0.
      out.push_back(uint8_t(c.size() + 1));
      out.insert(out.end(), c.begin(), c.end());
      out.push_back(0);
    }
    out.push_back(0);
  }
  auto text_offset = [&](const std::string& name) -> int32_t {
    // No name means no help and gives -1. A name that is given must exist, and its text must
    // already be written for the offset to be valid.
    if (name.empty()) return -1;
    auto it = texts.find(name);
    if (it == texts.end()) fail("no text named " + name);
    return it->second.offset;
  };
  for (const std::string& name : dialog_order) {
    Dialog& d = dialogs[name];
    d.offset = int32_t(out.size());
    std::string area(1, '\0');  // offset 0 stands for "empty"
    // Returns the string's place within this dialog's area, not within the file.
    auto add = [&area](const std::string& s) {
      int at = int(area.size());
      area += s;
      area.push_back('\0');
      return at;
    };
    // Six bytes of counts and area size, 14 for each field and 6 for each label: two fields and
    // three labels take 6 + 28 + 18 = 52. The text area follows directly.
    std::vector<uint8_t> record(6 + 14 * d.fields.size() + 6 * d.labels.size(), 0);
    put16(record, 0, int(d.labels.size()));
    put16(record, 2, int(d.fields.size()));
    size_t at = 6;
    for (const Field& f : d.fields) {
      record[at] = uint8_t(f.row);
      record[at + 1] = uint8_t(f.column);
      // Fixed pieces are stored plain, like prefixes and suffixes, and get an offset even when
      // empty. Default values are compressed, and an empty one uses the reserved offset 0.
      put16(record, at + 2, f.fixed ? add(f.value) : f.value.empty() ? 0 : add(compress(f.value)));
      put16(record, at + 4, f.width);
      put32(record, at + 6, text_offset(f.help));
      put16(record, at + 10, f.has_prefix ? add(f.prefix) : -1);
      put16(record, at + 12, f.has_suffix ? add(f.suffix) : -1);
      at += 14;
    }
    for (const Label& l : d.labels) {
      record[at] = uint8_t(l.row);
      record[at + 1] = uint8_t(l.column);
      // The text offset sits at byte 3 of the entry; bytes 2 and 5 stay zero.
      put16(record, at + 3, add(compress(l.text)));
      at += 6;
    }
    if (area.size() > size_t(kMaxDialogText)) fail("dialog " + name + ": its texts pass 1000 bytes");
    put16(record, 4, int(area.size()));
    out.insert(out.end(), record.begin(), record.end());
    out.insert(out.end(), area.begin(), area.end());
  }
  const size_t dir = size_t(kHeaderBytes);
  put16(out, dir, int(items.size()));
  put16(out, dir + 2, int(topics.size()));
  // The order here is the order in the file, four bytes each from directory offset 4. A place
  // without a text gets -1.
  const char* places[] = {"dialog-legend", "empty-help", "default-help", "menu-legend", "menu-help", "title"};
  for (int k = 0; k < 6; ++k)
    put32(out, dir + 4 + size_t(4 * k), texts.count(places[k]) ? texts[places[k]].offset : -1);
  for (size_t i = 0; i < items.size(); ++i) {
    // Each name has 11 bytes, ten characters and a zero. The 48 names fill 44 to 572, the level
    // bytes follow up to 620, and the dialog offsets up to 812.
    std::copy(items[i].name.begin(), items[i].name.end(), out.begin() + long(dir + 44 + 11 * i));
    out[dir + 572 + i] = uint8_t(items[i].level);
    // Zero marks a submenu. It cannot be mistaken for a dialog, since dialogs lie behind the
    // directory.
    int32_t dialog = 0;
    if (!items[i].dialog.empty()) {
      auto it = dialogs.find(items[i].dialog);
      if (it == dialogs.end()) fail("no dialog named " + items[i].dialog);
      dialog = it->second.offset;
    } else if (i + 1 == items.size()) {
      fail("submenu " + items[i].name + " is the last item: its level comes from the next one");
    }
    put32(out, dir + 620 + 4 * i, dialog);
  }
  for (size_t i = 0; i < topics.size(); ++i) {
    // Topic names have 9 bytes each, so 72 of them fill 812 to 1460, where the text offsets begin.
    std::copy(topics[i].name.begin(), topics[i].name.end(), out.begin() + long(dir + 812 + 9 * i));
    put32(out, dir + 1460 + 4 * i, text_offset(topics[i].text));
  }
  return write_output("korex_menuc", argv[1], out.data(), out.size());
}
