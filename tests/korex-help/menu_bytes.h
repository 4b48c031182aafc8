// Menu files written byte by byte, independently of the menu compiler.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace menu_test {

// Overwrites two bytes that must already exist, low byte first; -1 becomes ff ff, which marks an
// absent prefix or suffix.
inline void put16(std::string& s, size_t at, int v) {
  s[at] = char(v & 0xff);
  s[at + 1] = char((v >> 8) & 0xff);
}
inline void put32(std::string& s, size_t at, int32_t v) {
  for (int k = 0; k < 4; ++k) s[at + size_t(k)] = char((uint32_t(v) >> (8 * k)) & 0xff);
}

struct Item {
  std::string name;
  int level;
  std::string dialog;  // name of a dialog below, "" for a submenu
};
struct Field {
  int row, column;
  std::string text;  // default (stored as given: plain ASCII compresses to itself) or fixed text
  int width;
  std::string prefix = "\x01", suffix = "\x01";  // "\x01": none
  std::string help = "";                           // text name, "" for the default
};
struct Label {
  int row, column;
  std::string text;
};
struct Dialog {
  std::string name;
  std::vector<Field> fields;
  std::vector<Label> labels;
  bool lead_zero = true;  // false: the first text sits at offset 0 of the area
};
struct Text {
  std::string name;
  bool boxed;
  std::vector<std::string> lines;  // stored lines (already compressed)
};

// Places: dialog-legend, empty-help, default-help, menu-legend, menu-help, title.
inline std::string menu_file_bytes(const std::string& banner, const std::vector<Item>& items,
                                   const std::vector<std::pair<std::string, std::string>>& topics,
                                   const std::vector<Text>& texts, const std::vector<Dialog>& dialogs,
                                   const std::vector<std::string>& places) {
  // The header takes 75 bytes and the directory 1748, so the first text starts at 1823. No text or
  // dialog has offset 0, which leaves 0 free to mark a submenu.
  std::string s(75 + 1748, '\0');
  s.replace(0, 5, "ZMXP\x05");
  s.replace(5, banner.size(), banner);
  std::vector<std::pair<std::string, int32_t>> offsets;
  // Finds only names already written, so texts must precede dialogs: a field's help is resolved
  // while its dialog is built. Unknown names give -1.
  auto offset_of = [&](const std::string& name) -> int32_t {
    for (const auto& o : offsets)
      if (o.first == name) return o.second;
    return -1;
  };
  for (const Text& t : texts) {
    offsets.push_back({t.name, int32_t(s.size())});
    s.push_back(t.boxed ? 1 : 0);
    for (const std::string& l : t.lines) {
      s.push_back(char(l.size() + 1));
      s += l;
      s.push_back('\0');
    }
    s.push_back('\0');
  }
  for (const Dialog& d : dialogs) {
    offsets.push_back({d.name, int32_t(s.size())});
    // The leading zero makes offset 0 an empty string, which is what a field without text refers
    // to.
    std::string area(d.lead_zero ? 1 : 0, '\0');
    auto add = [&area](const std::string& text) {
      int at = int(area.size());
      area += text;
      area.push_back('\0');
      return at;
    };
    // Three fields and four labels, for example, take 6 + 42 + 24 = 72 bytes before the text area.
    std::string rec(6 + 14 * d.fields.size() + 6 * d.labels.size(), '\0');
    put16(rec, 0, int(d.labels.size()));
    put16(rec, 2, int(d.fields.size()));
    size_t at = 6;
    for (const Field& f : d.fields) {
      rec[at] = char(f.row);
      rec[at + 1] = char(f.column);
      put16(rec, at + 2, f.text.empty() ? 0 : add(f.text));
      put16(rec, at + 4, f.width);
      put32(rec, at + 6, f.help.empty() ? -1 : offset_of(f.help));
      put16(rec, at + 10, f.prefix == "\x01" ? -1 : add(f.prefix));
      put16(rec, at + 12, f.suffix == "\x01" ? -1 : add(f.suffix));
      at += 14;
    }
    for (const Label& l : d.labels) {
      rec[at] = char(l.row);
      rec[at + 1] = char(l.column);
      put16(rec, at + 3, add(l.text));
      at += 6;
    }
    // The size can be stored only now, because fields and labels add their texts to the area as
    // they are written.
    put16(rec, 4, int(area.size()));
    s += rec + area;
  }
  const size_t dir = 75;
  put16(s, dir, int(items.size()));
  put16(s, dir + 2, int(topics.size()));
  for (size_t k = 0; k < 6; ++k) put32(s, dir + 4 + 4 * k, k < places.size() ? offset_of(places[k]) : -1);
  // The tables have fixed places: 48 names of 11 bytes run from 44 to 572, where the levels begin.
  // Names of up to 10 characters keep a closing zero.
  for (size_t i = 0; i < items.size(); ++i) {
    s.replace(dir + 44 + 11 * i, items[i].name.size(), items[i].name);
    s[dir + 572 + i] = char(items[i].level);
    put32(s, dir + 620 + 4 * i, items[i].dialog.empty() ? 0 : offset_of(items[i].dialog));
  }
  // Topic names have 9 bytes each, so 72 fit between 812 and 1460, where their text offsets follow
  // in the same order.
  for (size_t i = 0; i < topics.size(); ++i) {
    s.replace(dir + 812 + 9 * i, topics[i].first.size(), topics[i].first);
    put32(s, dir + 1460 + 4 * i, offset_of(topics[i].second));
  }
  return s;
}

}  // namespace menu_test
