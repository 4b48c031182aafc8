// infile in free format: values separated by blanks, tabs, line ends or
// commas (the first comma turns comma mode on, in which a line end also
// ends a value), texts in double or single quotes, read observation by
// observation or, with byvariable(), variable by variable.
#include "korex/data/infile.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <cstdio>
#include <string>

#include "korex/commands.h"
#include "korex/data/raw_values.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

// Loads raw text into an empty data set. The command handler either passes an open dictionary file
// to infile_dictionary, or parses a variable list and hands a request and an open file to
// read_free_format. There a single reader delivers one value after another, and one of two loops
// assigns them to variables and observations and settles data.N. The parse creates the variables
// before any data are read, so a failure, or a read that keeps nothing, has to remove them again.
constexpr size_t kMaxValueText = 80;
constexpr int kErrFileNotFound = 601;

// The free-format value reader over the raw bytes.
class FreeFormatReader {
 public:
  explicit FreeFormatReader(Interp& in, ByteSource& src) : in_(in), raw_(src) {}

  // The next value into text (without its quotes); false at the end of the data.
  bool next(std::string_view* text, bool* quoted) {
    int c;
    for (;;) {
      c = raw_.peek();
      if (c < 0) return false;
      if (c == ' ' || c == '\t') {
        raw_.skip();
        continue;
      }
      if (c == '\n') {
        raw_.skip();
        // After a value has taken its own line end, a further one stands for an empty value: in
        // comma mode "1,2", a blank line and "3" give 1, 2, empty, 3.
        if (comma_mode_) return empty(text, quoted);
        continue;
      }
      break;
    }
    if (c == ',') {
      // The comma ending a value is consumed with that value below, so one found here has nothing
      // before it: "1,,2" gives 1, empty, 2.
      raw_.skip();
      comma_mode_ = true;
      return empty(text, quoted);
    }
    length_ = 0;
    bool truncated = false;
    *quoted = c == '"' || c == '\'';
    if (*quoted) {
      raw_.skip();
      for (;;) {
        int d = raw_.peek();
        // A line end closes a text whose quote is missing. It stays unread, so the separator step
        // below still sees it.
        if (d < 0 || d == '\n') break;
        raw_.skip();
        if (d == c) break;
        keep(char(d), &truncated);
      }
    } else {
      take_plain_run(&truncated);
    }
    if (truncated) in_.console.print_at(kLevelNote, "Data over 80 characters truncated\n");
    // The separator belongs to the value just read. Blanks before it go first, so "1 , 2" is two
    // values and not three.
    for (;;) {
      c = raw_.peek();
      if (c == ' ' || c == '\t') raw_.skip();
      else break;
    }
    if (c == ',') {
      raw_.skip();
      comma_mode_ = true;
    } else if (c == '\n' && comma_mode_) {
      raw_.skip();
    }
    *text = std::string_view(text_, length_);
    return true;
  }

 private:
  // An unquoted value: the bytes up to a blank, tab, comma, line end or the
  // end of the data, scanned straight from the buffer.
  void take_plain_run(bool* truncated) {
    for (;;) {
      // A run can reach the end of the buffered bytes without meeting a stop; the loop then comes
      // back here and peek tells whether more data follow.
      if (raw_.available() == 0 && raw_.peek() < 0) return;
      const uint8_t* p = raw_.cursor();
      const size_t n = raw_.available();
      size_t k = 0;
      while (k < n && !kStops[p[k]]) ++k;
      // Only the copy is limited, while advance passes the whole run, so the excess never turns
      // into a next value: with 70 characters kept and 15 found, 10 are copied and 15 passed.
      size_t room = kMaxValueText - length_;
      if (k > room) *truncated = true;
      std::memcpy(text_ + length_, p, std::min(k, room));
      length_ += std::min(k, room);
      raw_.advance(k);
      if (k == n) continue;
      // A stop byte: a carriage return is dropped (and a Ctrl-Z ends the
      // data) by peek; anything else ends the value.
      int d = raw_.peek();
      // Any other byte means that peek dropped a carriage return inside the value, which goes on:
      // "12", a carriage return and "34" read as 1234.
      if (d < 0 || d == ' ' || d == '\t' || d == ',' || d == '\n') return;
    }
  }
  static constexpr auto kStops = [] {
    std::array<bool, 256> t{};
    for (int c : {int(' '), int('\t'), int(','), int('\n'), int('\r'), kCtrlZ}) t[size_t(c)] = true;
    return t;
  }();
  bool empty(std::string_view* text, bool* quoted) {
    *text = {};
    *quoted = false;
    return true;
  }
  void keep(char c, bool* truncated) {
    if (length_ < kMaxValueText) text_[length_++] = c;
    else *truncated = true;
  }
  Interp& in_;
  RawTextReader raw_;
  // Never cleared once set, so line ends count differently before and after the first comma of the
  // data.
  bool comma_mode_ = false;
  // Backs the view that next returns, so a caller must use the text before asking for another
  // value.
  char text_[kMaxValueText];
  size_t length_ = 0;
};

// Observation by observation. Returns 0, 1 or 901; *partial when the data
// ended inside an observation.
int read_by_observation(Interp& in, FreeFormatReader& reader, const FreeFormatRequest& r, bool* partial) {
  DataSet& data = in.data;
  const ValueRule rule{true, r.automatic};
  const int capacity = data.max_observations() - 1;
  std::string_view text;
  bool quoted = false;
  // raw counts observations in the file and data.N those kept: with a range of 3 to 5, raw
  // observation 3 becomes observation 1.
  for (int raw = 1;; ++raw) {
    if (in.interrupted()) return 1;
    if (r.range_given && raw > r.last) return 0;
    if (raw < r.first) {
      // Observations have no fixed boundary in free format, so those before the range must still
      // be read value by value.
      for (size_t e = 0; e < r.entries.size(); ++e) {
        if (!reader.next(&text, &quoted)) {
          *partial = e > 0;
          return 0;
        }
      }
      continue;
    }
    const int obs = data.N + 1;
    // Only a value that begins the observation shows whether there is one.
    size_t e = 0;
    if (!reader.next(&text, &quoted)) return 0;
    if (obs > capacity || data.make_room(obs) != 0) return report_error(in, kErrNoRoomObservations);
    data.N = obs;
    for (;;) {
      int v = r.entries[e];
      if (v > 0) store_text_value(in, v, obs, text, quoted, rule);
      if (++e == r.entries.size()) break;
      if (!reader.next(&text, &quoted)) {
        *partial = true;
        // The variables not reached get an empty text. With three variables and the data "1 2 3
        // 4", observation 2 holds 4 and two empty values.
        for (; e < r.entries.size(); ++e)
          if (r.entries[e] > 0) store_text_value(in, r.entries[e], obs, {}, false, rule);
        break;
      }
    }
    // The condition reads the values just stored, so it comes after them. Lowering data.N lets the
    // next observation reuse the same place.
    if (r.use_if && !eval_condition(in, obs)) data.N = obs - 1;
    if (*partial) return 0;
  }
}

// Variable by variable: up to n values each; a value beginning with ";"
// ends the variable early.
int read_by_variable(Interp& in, FreeFormatReader& reader, const FreeFormatRequest& r, bool* partial) {
  DataSet& data = in.data;
  const ValueRule rule{true, r.automatic};
  // Room for the full count is needed at once, because the first variable is filled to its end
  // before the second begins.
  int rc = data.set_observations(int(r.by_variable));
  if (rc != 0) return report_error(in, rc);
  int most = 0;
  std::string_view text;
  bool quoted = false;
  for (size_t e = 0; e < r.entries.size(); ++e) {
    if (in.interrupted()) {
      // Leaving the loop instead of returning lets data.N still be cut to what was stored.
      rc = 1;
      break;
    }
    int v = r.entries[e], stored = 0;
    for (long position = 1; position <= r.by_variable; ++position) {
      if (!reader.next(&text, &quoted)) {
        *partial = true;
        break;
      }
      // Only an unquoted semicolon ends the variable; a quoted one is stored as text.
      if (!quoted && !text.empty() && text[0] == ';') break;
      // Values outside the range are consumed but not counted: a range of 2 to 3 puts the second
      // and third values into observations 1 and 2.
      if (r.range_given && (position < r.first || position > r.last)) continue;
      ++stored;
      if (v > 0) store_text_value(in, v, stored, text, quoted, rule);
    }
    // A skipped field stores nothing and so cannot lengthen the data. Variables with 4, 2 and 3
    // values leave data.N at 4.
    if (v > 0 && stored > most) most = stored;
    if (*partial) break;
  }
  data.N = most;
  return rc;
}

}  // namespace

int read_free_format(Interp& in, ByteSource& src, const FreeFormatRequest& request, int rollback) {
  DataSet& data = in.data;
  FreeFormatReader reader(in, src);
  bool partial = false;
  if (request.use_if) begin_evaluation(in.if_expr);
  int rc = request.by_variable > 0 ? read_by_variable(in, reader, request, &partial)
                                   : read_by_observation(in, reader, request, &partial);
  if (partial) in.console.print_at(kLevelNote, "(eof not at end of obs)\n");
  // This also covers a condition that turned down every observation.
  if (data.N == 0) {
    data.truncate_variables(rollback);
  } else {
    data.changed = true;
    data.sort_list.clear();
  }
  // Printed whatever the return code, so an interrupted read still tells how much was kept.
  char note[48];
  std::snprintf(note, sizeof note, "(%d observations read)\n", data.N);
  in.console.print_at(kLevelNote, note);
  return rc;
}

namespace {

int infile_using(Interp& in) {
  if (in.by_state != 0) return report_error(in, kErrNotWithBy);
  std::string typed = read_file_name_argument(in);
  if (typed.empty()) return report_error(in, kErrFileSpec);
  std::string name = complete_file_name(in, typed, "dct");
  platform::File file;
  if (open_data_file(name, file) != 0) return report_file_error(in, name, kErrFileNotFound);
  FileSource src(file);
  // Ties the file's closing to the life of the source handed out. The file member comes first
  // because members are initialised in order and source is built from it.
  struct OpenedFile : ByteSource {
    platform::File file;
    FileSource source{file};
    ~OpenedFile() override { platform::close_file(file); }
    size_t read(void* dest, size_t n) override { return source.read(dest, n); }
  };
  // The data file's name is known only once the dictionary has been read, so opening it is passed
  // along as a callback.
  DataFileOpener opener = [](Interp& ip, const std::string& typed_name) -> std::unique_ptr<ByteSource> {
    std::string data_name = complete_file_name(ip, typed_name, "raw");
    auto opened = std::make_unique<OpenedFile>();
    if (open_data_file(data_name, opened->file) != 0) {
      report_file_error(ip, data_name, kErrFileNotFound);
      return nullptr;
    }
    return opened;
  };
  // The dictionary file stays open until this returns, since the data may follow the dictionary in
  // it.
  int rc = infile_dictionary(in, src, opener);
  platform::close_file(file);
  return rc;
}

}  // namespace

int cmd_infile(Interp& in, int) {
  DataSet& data = in.data;
  if (data.K != 0 || data.N != 0) return report_error(in, kErrMustBeEmpty);
  // Remembered so that a first word other than "using" can be given back to standard_parse as part
  // of the variable list.
  size_t start = in.tok.cursor;
  if (in.tok.next() == "using") return infile_using(in);
  in.tok.set_cursor(start);

  SyntaxDeclaration& d = in.decl;
  d.varlist = Allow::kRequired;
  d.new_variables = true;
  d.skip_allowed = true;
  d.if_sees_new_variables = true;  // the condition is about the values being read
  d.using_rule = SyntaxDeclaration::UsingRule::kRequired;
  d.in = SyntaxDeclaration::InRule::kExtended;
  d.options = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  const int rollback = in.parse.rollback_variables;
  // From here on the new variables exist, so each error return up to the read goes through this.
  auto fail = [&](int code) {
    data.truncate_variables(rollback);
    return code;
  };
  FreeFormatRequest request;
  request.automatic = switch_option(in, "automatic", 1, 0) == 1;
  // LONG_MIN marks the option as absent, so a typed byvariable(0) reaches the range check and is
  // refused.
  request.by_variable = integer_option(in, "byvariable", 1, LONG_MIN);
  if ((rc = check_options(in)) != 0) return fail(rc);
  const bool by_variable = request.by_variable != LONG_MIN;
  if (by_variable) {
    // With byvariable an observation is complete only after the last variable, and
    // read_by_variable evaluates no condition.
    if (in.parse.if_given) return fail(report_not_allowed(in, "if"));
    if ((rc = range_check(in, request.by_variable, 1, data.max_observations() - 1, "byvariable")) != 0) return fail(rc);
  } else {
    request.by_variable = 0;
  }
  bool any = false;
  // Skipped fields are -1, so a list made only of them is refused.
  for (int v : in.parse.varlist) any = any || v > 0;
  if (!any) return fail(report_error(in, kErrTooFewVariables));
  request.entries = in.parse.varlist;
  request.first = in.parse.first;
  request.last = in.parse.last;
  request.range_given = in.parse.in_given;
  request.use_if = in.parse.if_given;

  std::string name = complete_file_name(in, in.parse.using_name, "raw");
  platform::File file;
  if (open_data_file(name, file) != 0) return fail(report_file_error(in, name, kErrFileNotFound));
  FileSource src(file);
  // No fail() around this result: read_free_format does its own rollback, and observations read
  // before a break or a shortage of room are kept.
  rc = read_free_format(in, src, request, rollback);
  platform::close_file(file);
  return rc;
}

}  // namespace korex
