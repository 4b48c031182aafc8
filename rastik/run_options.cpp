/*
 * Turns the scanned option list into RunOptions, and later turns the symbol-size part of it into
 * seven stored bytes. apply_options walks the entries in order through small decoders that treat a
 * missing value as empty or zero, and it stops at the first value it rejects. symsize_list belongs
 * after that walk, because a clash between the literal and the numeric forms of symsize shows only
 * once the whole list has been applied.
 */
#include "rastik/run_options.h"

#include <cstring>

#include "graphcore/rounding.h"
#include "graphcore/values.h"

namespace rastik {

namespace {

// The text ends at the first zero byte, or at the end of the bytes if there is none, so the stored
// value need not be terminated.
std::string text_of(const graphcore::OptionEntry& e) {
  if (!e.has_value || e.bytes.empty()) return {};
  const void* z = std::memchr(e.bytes.data(), 0, e.bytes.size());
  size_t n = z ? size_t(static_cast<const uint8_t*>(z) - e.bytes.data()) : e.bytes.size();
  return std::string(reinterpret_cast<const char*>(e.bytes.data()), n);
}

// Counted lists (byte and digit lists): the values after the count byte.
std::vector<uint8_t> list_of(const graphcore::OptionEntry& e) {
  if (!e.has_value || e.bytes.empty()) return {};
  // The count byte is capped by the bytes really present, so a count of 5 with two values behind
  // it yields two values.
  size_t n = std::min<size_t>(e.bytes[0], e.bytes.size() - 1);
  return std::vector<uint8_t>(e.bytes.begin() + 1, e.bytes.begin() + 1 + long(n));
}

int first_byte(const graphcore::OptionEntry& e) {
  std::vector<uint8_t> l = list_of(e);
  return l.empty() ? 0 : l[0];
}

// A missing or one-byte value gives 0, which the tblsize and bufsize range checks then reject.
int first_word(const graphcore::OptionEntry& e) {
  if (!e.has_value || e.bytes.size() < 2) return 0;
  return graphcore::word_list_entry(e.bytes.data(), 0);
}

// A size in tenths: one to four digits, small enough to be stored as a byte.
bool tenths_number(std::string_view t, int* value) {
  if (t.empty() || t.size() > 4) return false;
  int v = 0;
  for (char ch : t) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + (ch - '0');
  }
  // Four digits can reach 9999, about 1000 after the division by ten; this bound keeps the cast to
  // uint8_t in symsize_list from wrapping.
  if (graphcore::rs(v, 1, 10) > 255) return false;
  *value = v;
  return true;
}

// Repeated symsize options add up: each call sets only its own form and leaves the others
// standing. "S120" finds S at index 2 of the letters and stores 120 tenths in one[2].
int apply_symsize(const std::string& text, SymbolSizeOption& s) {
  s.given = true;
  s.text = text;
  if (!text.empty() && text[0] == '_') {
    s.literal = true;
    s.list = text.substr(1);
    return 0;
  }
  int v = 0;
  if (tenths_number(text, &v)) {
    s.has_all = true;
    s.all = v;
    return 0;
  }
  const char* letters = ".OSTodp";
  const char* at = text.empty() ? nullptr : std::strchr(letters, text[0]);
  // strchr also matches the terminating zero of the letters, which would give index 7, one past
  // the end of has_one; the test of text[0] rules that out.
  if (at == nullptr || text[0] == 0 || !tenths_number(std::string_view(text).substr(1), &v))
    return kBadSymsizeForm;
  int k = int(at - letters);
  s.has_one[k] = true;
  s.one[k] = v;
  return 0;
}

}  // namespace

int apply_options(const std::vector<graphcore::OptionEntry>& options, RunOptions& run) {
  for (const graphcore::OptionEntry& e : options) {
    std::string_view name = e.row->name;
    if (name == "devmap") {
      run.devmap = true;
    } else if (name == "bdevfile") {
      // Accepted for old command lines; it has no effect.
    } else if (name == "devfile" || name == "adevfile") {
      run.devfile_text = text_of(e);
      // The pointer doubles as the "given" flag: an option with an empty text is still non-null.
      // It points into run itself, so a plain copy of run would keep pointing at the source's
      // string.
      run.devfile = &run.devfile_text;
    } else if (name == "layout") {
      run.layout_text = text_of(e);
      run.layout = &run.layout_text;
    } else if (name == "inject") {
      run.inject_text = text_of(e);
      run.inject = &run.inject_text;
    } else if (name == "copies") {
      run.copies = first_byte(e);
      // Zero stands for an explicit 0 as well as for a missing value.
      if (run.copies == 0) return kBadCopies;
    } else if (name == "noeject") {
      run.noeject = true;
    } else if (name == "preject") {
      run.preject = true;
    } else if (name == "output") {
      run.output_text = text_of(e);
      run.output = &run.output_text;
    } else if (name == "penmap") {
      run.has_penmap = true;
      run.penmap = list_of(e);
    } else if (name == "pensize") {
      run.has_pensize = true;
      run.pensize = list_of(e);
    } else if (name == "symsize") {
      int rc = apply_symsize(text_of(e), run.symsize);
      if (rc != 0) return rc;
    } else if (name == "auxinit") {
      run.has_auxinit = true;
      std::vector<uint8_t> b = list_of(e);
      run.auxinit.assign(b.begin(), b.end());
    } else if (name == "tblsize") {
      run.tblsize = first_word(e);
      if (run.tblsize < 1 || run.tblsize > 32) return kBadTblsize;
    } else if (name == "bufsize") {
      run.bufsize = first_word(e);
      if (run.bufsize < 1 || run.bufsize > 10) return kBadBufsize;
    } else if (name == "debug") {
      run.debug = true;
    } else if (name == "nozero") {
      run.nozero = true;
    } else if (name == "gphfmt") {
      run.gphfmt = first_byte(e);
    } else if (name == "nologo") {
      run.nologo = true;
    } else if (name == "maximgk") {
      run.has_maximgk = true;
      run.maximgk = first_word(e);
    }
    // imageid and the percentages were handed to the image requests.
  }
  return 0;
}

int symsize_list(const SymbolSizeOption& s, uint8_t sizes[7], graphcore::TextSink& out) {
  bool numbers = s.has_all;
  for (bool b : s.has_one) numbers = numbers || b;
  if (s.literal && numbers) {
    graphcore::print(out, "Invalid value '%s' to %s option.\n", s.text.c_str(),
                     "Conflicting Symbolsize");
    return kBadSymsizeValue;
  }
  if (s.literal) {
    uint8_t stored[256];
    int got = graphcore::parse_value(graphcore::ValueType::byte_list, s.list, stored, 1, 7,
                                     int(sizeof stored));
    // Fewer than two stored bytes means there is no value behind the count in stored[0].
    if (got < 2) {
      graphcore::print(out, "Invalid value '%s' to %s option.\n", s.text.c_str(), "Symbolsize");
      return kBadSymsizeValue;
    }
    for (int k = 0; k < 7; ++k) sizes[k] = k < stored[0] ? stored[k + 1] : 0;
    return 0;
  }
  for (int k = 0; k < 7; ++k) {
    // A single symbol's size wins over the common one, and a symbol with neither gets 0. With all
    // = 50 and one[2] = 120, sizes[2] becomes 12 and the others 5.
    int tenths = s.has_one[k] ? s.one[k] : s.has_all ? s.all : 0;
    sizes[k] = static_cast<uint8_t>(graphcore::rs(tenths, 1, 10));
  }
  return 0;
}

}  // namespace rastik
