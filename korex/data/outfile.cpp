// outfile: the data as text, one observation per line (more when a line
// would pass 78 columns), values in their display formats or as quoted
// labels, optionally comma-separated, or after a dictionary that infile
// reads back. The file is written beside the old one and renamed over it
// only when complete, so a failed or interrupted outfile leaves no partial
// file and never costs the file it was to replace.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/data/datafile.h"
#include "korex/data/raw_values.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "platform/devices.h"
#include "platform/files.h"

namespace korex {

namespace {

constexpr int kMaxWritten = 255;
constexpr int kLineColumns = 78;
constexpr size_t kFlushBytes = 1 << 20;
constexpr int kErrCannotOpen = 603;
constexpr int kErrDiskFull = 699;

// Where the text goes: a temporary file beside the target, or a device.
class TextOut {
 public:
  virtual ~TextOut() = default;
  virtual bool write(const std::string& bytes) = 0;
};

class AtomicOut : public TextOut {
 public:
  explicit AtomicOut(platform::AtomicFile& f) : f_(f) {}
  bool write(const std::string& b) override { return platform::write_atomic(f_, b.data(), b.size()) == 0; }

 private:
  platform::AtomicFile& f_;
};

class DeviceOut : public TextOut {
 public:
  explicit DeviceOut(platform::File& f) : f_(f) {}
  bool write(const std::string& b) override {
    size_t written = 0;
    return platform::write_file(f_, b.data(), b.size(), &written) == 0 && written == b.size();
  }

 private:
  platform::File& f_;
};

void end_line(std::string& line, std::string& text) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  text += line;
  text += "\r\n";
  line.clear();
}

void pad(std::string& s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
}

// The dictionary lines; `breaks[k]` is set where a "_newline" goes before
// column k.
void write_dictionary(const Interp& in, const std::vector<RawColumn>& columns, std::vector<bool>& breaks,
                      std::string& text) {
  text += "dictionary {\r\n";
  int sum = 0;
  std::string line;
  char type[8], label[32];
  for (size_t k = 0; k < columns.size(); ++k) {
    const RawColumn& c = columns[k];
    const VariableInfo& d = in.data.var(c.v);
    int width = c.width + (c.is_string ? 4 : 2);
    if (k > 0 && sum + width > kLineColumns) {
      text += "_newline\r\n";
      breaks[k] = true;
      sum = width;
    } else {
      sum += width;
    }
    line.assign(8, ' ');
    line += type_name(d.type, type);
    pad(line, 15);
    line.append(d.name, strnlen(d.name, 8));
    pad(line, 23);
    if (d.value_label[0] != 0) {
      line += ':';
      line.append(d.value_label, strnlen(d.value_label, 8));
    }
    pad(line, 33);
    get_variable_label(in, c.v, label);
    if (label[0] != 0) {
      line += '"';
      line += label;
      line += '"';
    }
    end_line(line, text);
  }
  text += "}\r\n";
}

struct Request {
  std::vector<int> vars;
  bool labels = true;
  bool dictionary = false;
  bool comma = false;
};

// Writes everything through `out`. Returns 0, 1 (interrupted) or 699.
int write_text(Interp& in, const Request& rq, TextOut& out) {
  const ParseResults& r = in.parse;
  std::vector<RawColumn> columns;
  for (int v : rq.vars) columns.push_back(raw_column(in, v, rq.labels));
  std::vector<bool> breaks(columns.size(), false);
  std::string text, line, value;
  text.reserve(kFlushBytes + 4096);
  if (rq.dictionary) write_dictionary(in, columns, breaks, text);
  if (r.if_given) begin_evaluation(in.if_expr);
  for (int i = r.first; i <= r.last; ++i) {
    if (in.interrupted()) return 1;
    if (r.if_given && !eval_condition(in, i)) continue;
    for (size_t k = 0; k < columns.size(); ++k) {
      value.clear();
      append_raw_value(in, columns[k], i, rq.comma, value);
      if (rq.comma) {
        // The same 78-column rule as the plain form; a new line takes no separator.
        bool new_line = !line.empty() && line.size() + 1 + value.size() > kLineColumns;
        if (new_line)
          end_line(line, text);
        else if (k > 0)
          line += ',';
        line += value;
        continue;
      }
      bool new_line = rq.dictionary ? bool(breaks[k]) : !line.empty() && line.size() + value.size() > kLineColumns;
      if (new_line) end_line(line, text);
      line += value;
      line += "  ";
    }
    end_line(line, text);
    if (text.size() >= kFlushBytes) {
      if (!out.write(text)) return kErrDiskFull;
      text.clear();
    }
  }
  if (!text.empty() && !out.write(text)) return kErrDiskFull;
  return 0;
}

int report_disk_full(Interp& in) {
  in.console.print_at(kLevelError, "insufficient disk space\n");
  return kErrDiskFull;
}

int finish(Interp& in, int rc) { return rc == kErrDiskFull ? report_disk_full(in) : rc; }

}  // namespace

int cmd_outfile(Interp& in, int) {
  SyntaxDeclaration& d = in.decl;
  d.using_rule = SyntaxDeclaration::UsingRule::kRequired;
  d.options = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  Request rq;
  rq.vars = in.parse.varlist;
  rq.labels = switch_option(in, "label", 1, 1) == 1;
  rq.dictionary = find_option(in, "dictionary", 1, false) != 0;
  if (!rq.dictionary) rq.comma = find_option(in, "comma", 1, false) != 0;
  bool replace = find_option(in, "replace", 7, false) != 0;
  if ((rc = check_options(in)) != 0) return rc;
  if (rq.vars.size() > size_t(kMaxWritten)) return report_error(in, kErrTooManyVariables);

  std::string name = complete_file_name(in, in.parse.using_name, rq.dictionary ? "dct" : "raw");
  if (names_device(name)) {
    platform::File file;
    if (platform::open_device_for_writing(platform::device_from_name(name), file) != 0)
      return report_file_error(in, name, kErrCannotOpen);
    DeviceOut out(file);
    rc = write_text(in, rq, out);
    int closed = platform::close_file(file);
    if (rc == 0 && closed != 0) rc = kErrDiskFull;
    return finish(in, rc);
  }
  platform::AtomicFile file;
  if ((rc = open_output_file(in, name, replace, file)) != 0) return rc;
  AtomicOut out(file);
  rc = write_text(in, rq, out);
  if (rc != 0) {
    platform::abandon_atomic(file);
    return finish(in, rc);
  }
  return commit_output_file(in, name, file);
}

}  // namespace korex
