// infile using: a dictionary names the variables and where each one's field
// lies in the lines of the data (a start column, skipped columns, skipped
// lines, a width with implied decimals, or a free field up to a blank).
//
//   dictionary [using datafile] {
//     * comment
//     _column(n) _skip[(n)] _newline[(n)]
//     [type] name [:labelname] [%fmt] ["variable label"]
//   }
//   data lines, unless the dictionary names a data file
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "korex/data/infile.h"
#include "korex/data/raw_values.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

constexpr int kMaxEntries = 254;
constexpr int kMaxColumn = 4000;
constexpr int kMaxNewlines = 255;    // lines before one variable stay below this
constexpr int kMaxNumberWidth = 30;
constexpr int kMaxStringField = 127;
constexpr size_t kMaxQuotedField = 98;
constexpr size_t kMaxVariableLabel = 30;
constexpr int kErrBadFormatCode = 120;

struct Entry {
  int v = 0;
  int width = 0;      // 0: a free field
  int decimals = 0;   // implied decimals of a number field
  bool number_field = true;
  int column = 0;     // explicit start column (1-based), 0 for none
  int skip = 0;       // columns skipped before the field
  int newlines = 0;   // lines read before the field
  std::string label;  // the variable label
};

struct Dictionary {
  std::vector<Entry> entries;
  int trailing_newlines = 0;
  bool has_using = false;
  std::string using_name;
};

// The dictionary's tokens, line after line; each line read is echoed.
class DictionaryTokens {
 public:
  DictionaryTokens(Interp& in, RawTextReader& raw) : in_(in), raw_(raw) {}

  // The next token; empty at the end of the file (or after a line that was too long).
  const std::string& next(Delimiters set = Delimiters::kStandard) {
    for (;;) {
      if (loaded_) {
        const std::string& t = tok_.next(set);
        if (!t.empty()) return t;
      }
      if (!load()) {
        tok_.set_line("");
        return tok_.next(set);
      }
    }
  }
  void unread() { tok_.unread(); }
  void skip_line() { tok_.set_cursor(tok_.line.size()); }
  bool line_done() const { return tok_.at_end(); }
  bool too_long() const { return too_long_; }

 private:
  bool load() {
    std::string line;
    bool long_line = false;
    if (too_long_ || !raw_.read_line(line, kMaxDictionaryLine, &long_line)) return false;
    if (long_line) {
      too_long_ = true;
      return false;
    }
    in_.console.print_at(kLevelNote, line + "\n");
    tok_.set_line(line);
    loaded_ = true;
    return true;
  }
  Interp& in_;
  RawTextReader& raw_;
  Tokenizer tok_;
  bool loaded_ = false;
  bool too_long_ = false;
};

// "(n)" after a directive: required, or optional with `fallback`. Returns
// 0, or 614 after the invalid-number message.
int paren_number(Interp& in, DictionaryTokens& t, bool required, long lowest, long highest, long fallback, long* out) {
  std::string open = t.next();
  if (open != "(") {
    if (required) {
      report_found_where(in, open, "number");
      return kErrBadDictionary;
    }
    if (!open.empty()) t.unread();
    *out = fallback;
    return 0;
  }
  std::string number = t.next(Delimiters::kNumeric);
  long n = 0;
  if (!parse_integer(number, &n) || n < lowest || n > highest) {
    report_found_where(in, number, "number");
    return kErrBadDictionary;
  }
  std::string close = t.next();
  if (close != ")") {
    report_found_where(in, close, "number");
    return kErrBadDictionary;
  }
  *out = n;
  return 0;
}

// "%" w[.d] f|g|e, or "%" w s.
bool parse_field_format(std::string_view f, Entry& e) {
  size_t i = 0;
  auto number = [&](int* out) {
    size_t start = i;
    long n = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9' && i - start < 4) n = n * 10 + (f[i++] - '0');
    *out = int(n);
    return i > start;
  };
  int width = 0, decimals = 0;
  if (!number(&width)) return false;
  bool has_decimals = false;
  if (i < f.size() && f[i] == '.') {
    ++i;
    if (!number(&decimals)) return false;
    has_decimals = true;
  }
  if (i + 1 != f.size()) return false;
  char letter = f[i];
  if (letter == 'f' || letter == 'g' || letter == 'e') {
    if (width < 1 || width > kMaxNumberWidth || decimals > width) return false;
    e.number_field = true;
  } else if (letter == 's') {
    if (width < 1 || width > kMaxStringField || has_decimals) return false;
    e.number_field = false;
  } else {
    return false;
  }
  e.width = width;
  e.decimals = decimals;
  return true;
}

// A variable entry; `t` was its first token. Returns 0 or the return code.
int read_variable(Interp& in, DictionaryTokens& tokens, std::string word, Entry& e) {
  DataSet& data = in.data;
  uint8_t type = parse_type(word);
  if (type != 0) {
    word = tokens.next();
    if (word.empty()) return report_error(in, kErrUnexpectedEof);
  } else {
    type = kTypeFloat;
  }
  if (word.size() > 8 || word == "_all") {
    report_not_allowed(in, word);
    return kErrBadDictionary;
  }
  if (int(data.K) - in.parse.rollback_variables >= kMaxEntries) {
    report_error(in, kErrTooManyVariables);
    return kErrBadDictionary;
  }
  if (create_variable(in, word, type) != 0) return kErrBadDictionary;
  e.v = data.K;
  std::string t = tokens.next();
  if (t == ":") {
    // A ":" followed by the end of its line or by the variable label names
    // no set: a written dictionary may leave the place of the name empty.
    std::string set = tokens.line_done() ? std::string() : tokens.next();
    if (!set.empty() && set[0] == '"') {
      tokens.unread();
      set.clear();
    }
    if (!set.empty() && data.is_string(e.v)) {
      report_error(in, kErrLabelStrings);
      return kErrBadDictionary;
    }
    if (!set.empty()) std::snprintf(data.var(e.v).value_label, 9, "%.8s", set.c_str());
    t = tokens.next();
  }
  if (t == "%") {
    std::string f = tokens.next();
    if (!parse_field_format(f, e)) {
      report_error(in, kErrBadFormat);
      return kErrBadFormatCode;
    }
    t = tokens.next();
  }
  if (!t.empty() && t[0] == '"') {
    e.label = t.substr(1, kMaxVariableLabel);
  } else if (!t.empty()) {
    tokens.unread();
  }
  return 0;
}

int read_dictionary(Interp& in, DictionaryTokens& tokens, Dictionary& dict) {
  if (tokens.next() != "dictionary") {
    if (tokens.too_long()) return report_error(in, kErrRecordTooLong);
    return report_error(in, kErrNoDictionary);
  }
  std::string t = tokens.next();
  if (t == "using") {
    std::string name = tokens.next(Delimiters::kFileName);
    if (!name.empty() && name[0] == '"') name.erase(0, 1);
    if (name.empty() || name == "{") return report_error(in, kErrBadDictionary);
    if (name.size() > size_t(kMaxFileNameLength)) name.resize(kMaxFileNameLength);
    dict.has_using = true;
    dict.using_name = name;
    t = tokens.next();
  }
  if (t != "{") return report_error(in, kErrBadDictionary);
  Entry pending;
  for (;;) {
    t = tokens.next();
    if (t.empty()) return report_error(in, tokens.too_long() ? kErrRecordTooLong : kErrUnexpectedEof);
    if (t == "}") break;
    int rc = 0;
    long n = 0;
    if (t == "*") {
      tokens.skip_line();
    } else if (t == "_column") {
      if ((rc = paren_number(in, tokens, true, 1, kMaxColumn, 0, &n)) != 0) return rc;
      pending.column = int(n);
      pending.skip = 0;
    } else if (t == "_skip") {
      if ((rc = paren_number(in, tokens, false, 1, kMaxColumn, 1, &n)) != 0) return rc;
      pending.skip += int(n);
      if (pending.skip > kMaxColumn) pending.skip = kMaxColumn + 1;  // past every line
    } else if (t == "_newline") {
      if ((rc = paren_number(in, tokens, false, 1, kMaxNewlines, 1, &n)) != 0) return rc;
      pending.newlines += int(n);
      if (pending.newlines >= kMaxNewlines) return report_error(in, kErrBadDictionary);
      pending.column = 0;
      pending.skip = 0;
    } else {
      Entry e = pending;
      if ((rc = read_variable(in, tokens, t, e)) != 0) return rc;
      dict.entries.push_back(std::move(e));
      pending = Entry{};
    }
  }
  if (dict.entries.empty()) return report_error(in, kErrBadDictionary);
  dict.trailing_newlines = pending.newlines;
  return 0;
}

// The text of a number field with implied decimals: blanks removed and,
// when it has no point or exponent, a point before its last d digits.
std::string implied_decimals(std::string_view field, int d) {
  std::string s;
  for (char c : field)
    if (c != ' ') s.push_back(c);
  if (s.find_first_of(".eEdD") != std::string::npos) return s;
  size_t sign = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
  size_t digits = s.size() - sign;
  if (digits < size_t(d)) s.insert(sign, size_t(d) - digits, '0');
  s.insert(s.size() - size_t(d), ".");
  return s;
}

// Reads one field of `line` at *pos (0-based) and moves *pos past it.
void take_field(const std::string& line, const Entry& e, size_t* pos, std::string& text, bool* quoted) {
  *quoted = false;
  text.clear();
  size_t p = std::min(*pos, line.size());
  if (e.width > 0) {
    text.assign(line, p, size_t(e.width));
    *pos += size_t(e.width);
  } else {
    while (p < line.size() && line[p] == ' ') ++p;
    if (p < line.size() && (line[p] == '"' || line[p] == '\'')) {
      char q = line[p++];
      size_t end = line.find(q, p);
      size_t stop = end == std::string::npos ? line.size() : end;
      text.assign(line, p, std::min(stop - p, kMaxQuotedField));
      *pos = end == std::string::npos ? line.size() : end + 1;
      *quoted = true;
    } else {
      size_t end = line.find(' ', p);
      if (end == std::string::npos) end = line.size();
      text.assign(line, p, end - p);
      *pos = end;
    }
  }
  // Every field, quoted or not, loses its leading and trailing blanks.
  std::string_view trimmed = trim_blanks(text);
  text = std::string(trimmed);
}

enum class LineResult { kLine, kEnd, kTooLong };

LineResult next_line(RawTextReader& raw, std::string& line) {
  bool too_long = false;
  if (!raw.read_line(line, kMaxDictionaryLine, &too_long)) return LineResult::kEnd;
  return too_long ? LineResult::kTooLong : LineResult::kLine;
}

// Reads the observations. Returns 0, 1 or 901 (reported); a record error
// (611, 612) is left in *data_error for the caller to report after the count.
int read_dictionary_data(Interp& in, RawTextReader& raw, const Dictionary& dict, bool automatic, int* data_error) {
  DataSet& data = in.data;
  const ParseResults& r = in.parse;
  const ValueRule rule{true, automatic};
  const int capacity = data.max_observations() - 1;
  long span = 1 + dict.trailing_newlines;
  for (const Entry& e : dict.entries) span += e.newlines;
  std::string line, text;
  for (long skip = (long(r.first) - 1) * span; skip > 0; --skip) {
    LineResult got = next_line(raw, line);
    if (got == LineResult::kEnd) return 0;
    if (got == LineResult::kTooLong) {
      *data_error = kErrRecordTooLong;
      return 0;
    }
  }
  if (r.if_given) begin_evaluation(in.if_expr);
  const long last = r.in_given ? r.last : LONG_MAX;
  for (long raw_obs = r.first; raw_obs <= last; ++raw_obs) {
    if (in.interrupted()) return 1;
    LineResult got = next_line(raw, line);
    if (got == LineResult::kEnd) return 0;
    if (got == LineResult::kTooLong) {
      *data_error = kErrRecordTooLong;
      return 0;
    }
    int obs = data.N + 1;
    if (obs > capacity || data.make_room(obs) != 0) return report_error(in, kErrNoRoomObservations);
    data.N = obs;
    size_t pos = 0;
    size_t k = 0;
    for (; k < dict.entries.size() && *data_error == 0; ++k) {
      const Entry& e = dict.entries[k];
      for (int n = 0; n < e.newlines; ++n) {
        got = next_line(raw, line);
        if (got != LineResult::kLine) {
          *data_error = got == LineResult::kEnd ? kErrUnexpectedEof : kErrRecordTooLong;
          break;
        }
        pos = 0;
      }
      if (*data_error != 0) break;
      if (e.column > 0) pos = size_t(e.column - 1);
      pos += size_t(e.skip);
      if (pos > kMaxDictionaryLine) {
        *data_error = kErrRecordTooLong;
        break;
      }
      bool quoted = false;
      take_field(line, e, &pos, text, &quoted);
      if (!data.is_string(e.v) && e.number_field && e.width > 0 && e.decimals > 0 && !text.empty())
        text = implied_decimals(text, e.decimals);
      store_text_value(in, e.v, obs, text, quoted, rule);
    }
    for (; k < dict.entries.size(); ++k) store_text_value(in, dict.entries[k].v, obs, {}, false, rule);
    if (r.if_given && !eval_condition(in, obs)) data.N = obs - 1;
    if (*data_error != 0) return 0;
    for (int n = 0; n < dict.trailing_newlines; ++n) {
      got = next_line(raw, line);
      if (got == LineResult::kEnd) return 0;
      if (got == LineResult::kTooLong) {
        *data_error = kErrRecordTooLong;
        return 0;
      }
    }
  }
  return 0;
}

}  // namespace

int infile_dictionary(Interp& in, ByteSource& dictionary_source, const DataFileOpener& open_data) {
  DataSet& data = in.data;
  const int rollback = data.K;
  in.parse.rollback_variables = rollback;
  auto fail = [&](int rc) {
    data.truncate_variables(rollback);
    return rc;
  };
  auto raw = std::make_unique<RawTextReader>(dictionary_source);
  Dictionary dict;
  {
    DictionaryTokens tokens(in, *raw);
    int rc = read_dictionary(in, tokens, dict);
    if (rc != 0) return fail(rc);
  }
  std::unique_ptr<ByteSource> data_file;
  std::unique_ptr<RawTextReader> data_reader;
  RawTextReader* reader = raw.get();
  if (dict.has_using) {
    data_file = open_data(in, dict.using_name);
    if (!data_file) return fail(kErrBadDictionary);
    data_reader = std::make_unique<RawTextReader>(*data_file);
    reader = data_reader.get();
  }

  // The rest of the command line: if, in and the option.
  SyntaxDeclaration& d = in.decl;
  d = SyntaxDeclaration{};
  d.varlist = Allow::kNo;
  d.in = SyntaxDeclaration::InRule::kExtended;
  d.options = true;
  int rc = standard_parse(in);
  if (rc != 0) return fail(rc);
  bool automatic = switch_option(in, "automatic", 1, 0) == 1;
  if ((rc = check_options(in)) != 0) return fail(rc);
  for (const Entry& e : dict.entries) {
    if (e.label.empty()) continue;
    if ((rc = put_variable_label(in, data.var(e.v).name, e.label)) != 0) {
      for (const Entry& f : dict.entries) (void)put_variable_label(in, data.var(f.v).name, "");
      return fail(rc);
    }
  }

  in.console.print_at(kLevelNote, "\n");
  int data_error = 0;
  rc = read_dictionary_data(in, *reader, dict, automatic, &data_error);
  data.changed = true;
  data.sort_list.clear();
  char note[48];
  std::snprintf(note, sizeof note, "(%d observations read)\n", data.N);
  in.console.print_at(kLevelNote, note);
  if (data_error != 0) return report_error(in, data_error);
  return rc;
}

}  // namespace korex
