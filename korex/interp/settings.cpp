// set: one setting per command; query: the settings in three titled
// sections; debug: internal figures.
#include <cmath>
#include <cstdio>
#include <string>

#include "korex/commands.h"
#include "korex/graph/adapters.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

// Reads one more token and accepts only the end of the line. Setters call it before they store, so
// `set beep on now` is refused and beep stays as it was.
int end_check(Interp& in) {
  const std::string& t = in.tok.next();
  if (!t.empty()) return report_not_allowed(in, t);
  return 0;
}

// A failed set leaves the setting as it was: the value is stored only after the end check.
int read_on_off(Interp& in, bool* value) {
  // The word is turned into a bool before end_check reads the next token.
  const std::string& t = in.tok.next();
  bool on;
  if (t == "on") on = true;
  else if (t == "off") on = false;
  else return report_required(in, "on or off");
  int rc = end_check(in);
  if (rc == 0) *value = on;
  return rc;
}

// An integer setting; `wide` reads 32 bits (the seed), otherwise 16.
int read_integer(Interp& in, long* value, bool wide = false, bool check_end = true) {
  // Fractions are cut towards zero, so 3.9 gives 3 and -3.9 gives -3. The limits are tested on the
  // double, before the conversion to long: -32768 to 32767, or the full 32-bit range when `wide`
  // is set.
  std::string t = in.tok.next(Delimiters::kNumeric);
  if (t.empty()) return report_error(in, kErrSyntax);
  double x = 0;
  if (!parse_number(t, &x)) return report_found_where(in, t, "number");
  x = std::trunc(x);
  double limit = wide ? 2147483647.0 : 32767.0;
  if (x > limit || x < -limit - 1) return report_error(in, kErrSystemLimit);
  *value = long(x);
  // *value is already written when the end check fails, so callers read into a local and copy it
  // only on success. Those that expect another word on the line pass check_end as false.
  return check_end ? end_check(in) : 0;
}

// Parses into a local and assigns the target only after both the end check and the range check, so
// a refused number changes nothing.
int set_integer(Interp& in, int* target, long lo, long hi, std::string_view name) {
  long n = 0;
  int rc = read_integer(in, &n);
  if (rc != 0) return rc;
  if ((rc = range_check(in, n, lo, hi, name)) != 0) return rc;
  *target = int(n);
  return 0;
}

int read_name_text(Interp& in, std::string* out, bool may_be_empty) {
  std::string t = in.tok.next(Delimiters::kFileName);
  // The file name token can still carry its opening quote. It is removed before the length and
  // emptiness tests, so a lone quote counts as empty.
  if (!t.empty() && t[0] == '"') t.erase(0, 1);
  // Longer text is cut to 63 characters without an error.
  if (t.size() > 63) t.resize(63);
  if (t.empty() && !may_be_empty) return report_error(in, kErrSyntax);
  int rc = end_check(in);
  if (rc != 0) return rc;
  *out = t;
  return 0;
}

// Shared by `set log` and `set display`; the caller chooses the stream. Line widths run from 10 to
// 300 and page lengths from 0 to 140.
int set_stream(Interp& in, OutputStream& s) {
  std::string word = in.tok.next();
  if (word.empty()) return report_error(in, kErrSyntax);
  bool line = abbreviates(word, "linesize", 1);
  bool page = abbreviates(word, "pagesize", 1);
  if (!line && !page) return report_not_allowed(in, word);
  return line ? set_integer(in, &s.line_width, 10, 300, "linesize") : set_integer(in, &s.page_length, 0, 140, "pagesize");
}

// Serves both maxvar and maxobs, each with an optional lrecl or width after the number. The end of
// line is therefore not checked after the first number: either no word follows, or the read of the
// width does the check.
int set_layout(Interp& in, bool maxvar) {
  long n = 0;
  // Observation counts are 32 bits wide in large-data mode.
  int rc = read_integer(in, &n, !maxvar && in.data.large_mode(), false);
  if (rc != 0) return rc;
  // n + 1 is passed on as an int below, so the largest 32-bit value has to be refused here.
  if (n >= 2147483647L) return report_error(in, kErrSystemLimit);
  long width = 0;
  std::string w = in.tok.next();
  if (!w.empty()) {
    if (!abbreviates(w, "lrecl", 2) && !abbreviates(w, "width", 2)) return report_not_allowed(in, w);
    if ((rc = read_integer(in, &width)) != 0) return rc;
    // Two is added to the width typed, and the sum may not exceed 4096, so 4094 is the largest
    // width accepted.
    if (width + 2 > 4096) return report_error(in, kErrSystemLimit);
    width += 2;
  }
  // The layout changes only while there are no variables.
  if (in.data.K > 0) return report_error(in, kErrDataWouldBeLost);
  // The figure that was not given is passed as 0, and so is the width when it was left out. `set
  // maxobs 99` passes 100; cmd_query subtracts the one again when it shows maxobs.
  rc = maxvar ? in.data.relayout(int(n + 1), int(width), 0) : in.data.relayout(0, int(width), int(n + 1));
  if (rc == 0) return 0;
  if (rc == 4) return report_error(in, kErrDataWouldBeLost);
  return report_error(in, rc);
}

int set_observations(Interp& in) {
  long n = 0;
  int rc = read_integer(in, &n, in.data.large_mode());
  if (rc != 0) return rc;
  // The present count is the lower bound, so this command can add observations but not remove
  // them.
  if ((rc = range_check(in, n, in.data.N, in.data.max_observations() - 1, "obs")) != 0) return rc;
  int old = in.data.N;
  if ((rc = in.data.set_observations(int(n))) != 0) return report_error(in, rc);
  // Setting the count it already has does not mark the data as changed.
  if (n != old) in.data.changed = true;
  in.console.printf_at(kLevelNote, "obs was %d, now %ld\n", old, n);
  return 0;
}

// Takes a key and a number: 0 sets tol_floor, 1 sets tol_relative and r sets tol_pivot, which is
// cut to an integer. Both tokens and the end of the line are checked before anything is stored.
int set_tolerance(Interp& in) {
  std::string key = in.tok.next(Delimiters::kNumeric);
  std::string number = in.tok.next(Delimiters::kNumeric);
  double x = 0;
  if ((key != "0" && key != "1" && key != "r") || !parse_number(number, &x)) return report_error(in, kErrSyntax);
  int rc = end_check(in);
  if (rc != 0) return rc;
  if (key == "0") in.settings.tol_floor = x;
  else if (key == "1") in.settings.tol_relative = x;
  else in.settings.tol_pivot = int(std::trunc(x));
  return 0;
}

int set_video(Interp& in) {
  std::string w = in.tok.next();
  Console& c = in.console;
  // Mode 0 accepts only IBMmono, which changes nothing, and the other modes accept only bw or
  // color. The command can thus switch between 1 and 2 but never into or out of 0.
  if (abbreviates(w, "IBMmono", 1) && c.video == 0) return end_check(in);
  if ((abbreviates(w, "bw", 1) || abbreviates(w, "color", 1)) && c.video != 0) {
    int rc = end_check(in);
    if (rc != 0) return rc;
    // The colour is reset before the new mode is stored.
    c.reset_colour();
    c.video = abbreviates(w, "bw", 1) ? 1 : 2;
    return 0;
  }
  return report_not_allowed(in, w);
}

}  // namespace

// Tries the setting names one after another, so both the order and the minimum lengths decide what
// an abbreviation means. `p` reaches prefix because plot, palette and pen ask for 4, 7 and 3
// letters. Check a new setting against the names around it before choosing its place and minimum.
int cmd_set(Interp& in, int) {
  if (in.by_state != 0) return report_error(in, kErrNotWithBy);
  Settings& s = in.settings;
  Console& c = in.console;
  std::string w = in.tok.next();
  if (w.empty()) return report_error(in, kErrSyntax);
  int rc = 0;
  // Recognised only while debug is on. Otherwise the word falls through the whole chain and is
  // reported as not allowed.
  if (s.debug && abbreviates(w, "tol", 3)) return set_tolerance(in);
  if (abbreviates(w, "type", 2)) {
    std::string t = in.tok.next();
    uint8_t code = parse_type(t);
    if (code == 0) return report_not_allowed(in, t);
    // The type is looked up first and the end of line checked next, so default_type changes only
    // for a fully valid command.
    if ((rc = end_check(in)) != 0) return rc;
    s.default_type = code;
    return 0;
  }
  if (abbreviates(w, "contents", 8)) {
    std::string t = in.tok.next();
    bool xp = abbreviates(t, "xp", 2);
    if (!xp && !abbreviates(t, "data", 4)) return report_not_allowed(in, t);
    if ((rc = end_check(in)) != 0) return rc;
    // Asking for the kind that is already set is an error, not a silent success. After that the
    // kind can change only while there are no variables.
    if (xp && in.data.is_xp()) return report_error(in, kErrNotOnXp);
    if (!xp && !in.data.is_xp()) return report_error(in, kErrNeedsXp);
    if (in.data.K > 0) return report_error(in, kErrDataWouldBeLost);
    in.data.kind = xp ? DataKind::kCrossproduct : DataKind::kData;
    return 0;
  }
  if (abbreviates(w, "plot", 4)) return read_on_off(in, &s.plot);
  if (abbreviates(w, "help", 1)) return read_name_text(in, &s.help_file, false);
  if (abbreviates(w, "prefix", 1)) return read_name_text(in, &s.prefix, true);
  if (abbreviates(w, "graphics", 1)) return read_on_off(in, &s.graphics);
  if (abbreviates(w, "beep", 1)) return read_on_off(in, &c.beep_setting);
  if (abbreviates(w, "rmsg", 1)) return read_on_off(in, &s.rmsg);
  if (abbreviates(w, "debug", 5)) return read_on_off(in, &s.debug);
  if (abbreviates(w, "output", 2)) {
    std::string t = in.tok.next();
    // The word maps to a console threshold of 0, 2 or 3, and -1 marks an unknown word. A higher
    // threshold shows less output.
    int threshold = abbreviates(t, "proc", 1) ? 0 : abbreviates(t, "inform", 1) ? 2 : abbreviates(t, "error", 1) ? 3 : -1;
    if (threshold < 0) return report_not_allowed(in, t);
    if ((rc = end_check(in)) != 0) return rc;
    c.threshold = threshold;
    return 0;
  }
  if (abbreviates(w, "log", 1)) return set_stream(in, c.log);
  if (abbreviates(w, "display", 1)) return set_stream(in, c.screen);
  if (abbreviates(w, "palette", 7)) {
    // All three numbers are collected before the palette is touched, so a bad third one leaves the
    // old colours.
    long p[3];
    for (long& v : p) {
      std::string t = in.tok.next(Delimiters::kNumeric);
      if (!parse_integer(t, &v)) return report_error(in, kErrSyntax);
    }
    if ((rc = end_check(in)) != 0) return rc;
    // Only the low byte of each number is kept: 300 becomes 44 and -1 becomes 255.
    for (int k = 0; k < 3; ++k) s.palette[k] = int(uint8_t(p[k]));
    return 0;
  }
  if (abbreviates(w, "trace", 2)) return read_on_off(in, &s.trace);
  if (abbreviates(w, "IBM", 3)) return read_on_off(in, &s.ibm);
  if (abbreviates(w, "ANSI", 1)) {
    // Works on a copy because the old value is still needed: when ANSI is being switched off, the
    // colour is reset while c.ansi is still on.
    bool on = c.ansi;
    if ((rc = read_on_off(in, &on)) != 0) return rc;
    if (c.ansi && !on) c.reset_colour();
    c.ansi = on;
    return 0;
  }
  if (abbreviates(w, "pen", 3)) {
    long pen = 0, colour = 0;
    if ((rc = read_integer(in, &pen, false, false)) != 0) return rc;
    // The pen number indexes s.pens directly, so it must pass this check before the store below.
    if ((rc = range_check(in, pen, 1, 9, "pen")) != 0) return rc;
    if ((rc = read_integer(in, &colour)) != 0) return rc;
    if ((rc = range_check(in, colour, 0, 255, "color")) != 0) return rc;
    s.pens[pen] = int(colour);
    return 0;
  }
  if (abbreviates(w, "textsize", 2)) return set_integer(in, &s.textsize, 1, 400, "textsize");
  if (abbreviates(w, "adosize", 1)) return set_integer(in, &s.adosize, 10, 500, "adosize");
  if (abbreviates(w, "shell", 2)) return set_integer(in, &s.shell, 64, 9999, "shell");
  if (abbreviates(w, "video", 1)) return set_video(in);
  if (abbreviates(w, "maxvar", 4)) return set_layout(in, true);
  if (abbreviates(w, "maxobs", 4)) return set_layout(in, false);
  if (abbreviates(w, "seed", 2)) {
    long n = 0;
    if ((rc = read_integer(in, &n, true)) != 0) return rc;
    in.rng.seed(n);
    // Keeps the generator's state after seeding, not the number that was typed.
    s.seed = long(in.rng.state);
    return 0;
  }
  if (abbreviates(w, "more", 2)) return set_integer(in, &c.more_setting, 0, 30000, "more");
  if (abbreviates(w, "obs", 2)) return set_observations(in);
  return report_not_allowed(in, w);
}

namespace {

// Prints the rows of the query output. Labels and bars go out at heading level and values at
// result level, so the output threshold can treat them differently.
struct QueryPrinter {
  Console& c;
  void title(std::string_view text) {
    LevelGuard g(c, kLevelHeading);
    c.print(std::string(54, '-') + " " + std::string(text) + "\n");
  }
  void pair(std::string_view label, std::string_view value) {
    char buf[64];
    // The label is right-aligned in 10 columns, and its length is passed explicitly because a
    // string_view need not end in a NUL.
    std::snprintf(buf, sizeof buf, "%10.*s | ", int(label.size()), label.data());
    LevelGuard g(c, kLevelHeading);
    c.print(buf);
    c.print_at(kLevelResult, value);
  }
  void row(std::string_view label, std::string_view value) {
    pair(label, value);
    c.print_at(kLevelResult, "\n");
  }
  void row(std::string_view l1, std::string_view v1, std::string_view l2, std::string_view v2) {
    pair(l1, v1);
    // Lines up the second bar. The first label and bar take 13 columns, so value, gap and second
    // label together fill 29 more. For the value `float` and the label `display linesize` the gap
    // is 29 - 16 - 5 = 8. A longer value leaves no gap and pushes the second column to the right.
    int gap = 29 - int(l2.size() + v1.size());
    if (gap > 0) c.print_at(kLevelHeading, std::string(size_t(gap), ' '));
    {
      LevelGuard g(c, kLevelHeading);
      c.print(std::string(l2) + " | ");
    }
    c.print_at(kLevelResult, std::string(v2) + "\n");
  }
};

std::string num(long n) { return std::to_string(n); }
const char* on_off(bool b) { return b ? "on" : "off"; }

}  // namespace

int cmd_query(Interp& in, int) {
  if (in.by_state != 0) return report_error(in, kErrNotWithBy);
  Console& c = in.console;
  const Settings& s = in.settings;
  QueryPrinter q{c};
  char type[8];
  q.title("Status");
  q.row("type", type_name(s.default_type, type), "display linesize", num(c.screen.line_width));
  q.row("shell", num(s.shell), "pagesize", num(c.screen.page_length));
  q.row("more", num(c.more_setting), "log linesize", num(c.log.line_width));
  q.row("beep", on_off(c.beep_setting), "pagesize", num(c.log.page_length));
  q.row("rmsg", on_off(s.rmsg), "trace", on_off(s.trace));
  q.row("graphics", on_off(s.graphics), "textsize", num(s.textsize));
  q.row("adosize", num(s.adosize));
  // Large-data mode: the observation figures are no longer the layout's few.
  if (in.data.large_mode()) q.row("obs", num(in.data.N), "maxobs", num(in.data.max_observations() - 1));
  q.title("Files");
  // A negative handle means that no log is open. Otherwise the row shows the name, whether
  // procedure output is included, and whether logging is on at present.
  std::string log = c.log_handle < 0 ? std::string("closed")
                                     : c.log_name + " " + (c.log.procedure_output ? "proc" : "noproc") + " " +
                                           on_off(c.log.active);
  q.row("log", log);
  q.row("help", s.help_file);
  q.row("prefix", s.prefix);
  q.title("Hardware");
  const char* video = c.video == 0 ? "IBMmono" : c.video == 1 ? "bw" : "color";
  q.row("video", video, "IBM", on_off(s.ibm));
  q.row("ANSI", on_off(c.ansi));
  // The three tolerances are shown only in debug mode, the same condition under which cmd_set lets
  // them be changed.
  if (s.debug) c.printf("* %12.5le %12.5le %d\n", s.tol_floor, s.tol_relative, s.tol_pivot);
  return 0;
}

// Prints internal figures, then checks the observation index, so a return code other than 0 means
// that the index failed the check. The whole output goes out at error level.
int cmd_debug(Interp& in, int) {
  Console& c = in.console;
  DataSet& d = in.data;
  LevelGuard g(c, kLevelError);
  c.print("210\n");
  c.printf("%d\n", in.command_counter);
  const Adapter& a = adapter_for(in.settings.adapter);
  if (a.code != 1) {
    c.printf("GRAmode y32=%d gmode=%d brdtype=%d maxy=%d maxx=%d\n", 0, a.bios_mode, a.code, a.rows - 1, a.columns - 1);
    c.print("0 1 2 3 4 5 6 7 8\n");
  }
  c.printf("emmemflg=%d\n", d.uses_ems() ? 1 : 0);
  // Memory is shown in pages of 16 kilobytes, in hexadecimal. With 640 kilobytes in use, 40 pages
  // are taken and 2008 of 2048 are free, printed as up=28 and fp=7d8.
  if (d.uses_ems())
    c.printf("EMSmode %s v%x st=%x mh=%x s0=%x tp=%x fp=%x up=%x\n", "LIM", 0x40, 0, 1, 0, 2048,
             2048 - d.ems_kilobytes() / 16, d.ems_kilobytes() / 16);
  c.printf("nvar %d nobs %d\n", d.K, d.N);
  c.printf("mvar %d mobs %d tobs %d\n", d.max_variables(), d.max_observations(), d.index_size());
  c.printf("lrecl %d\n", d.record_width());
  c.printf("%4x memsize\n", in.store.capacity_paragraphs());
  c.printf("%4x dataseg\n", 0);
  c.printf("%4x xtraseg\n", 0);
  c.printf("%4x vlblseg\n", in.store.capacity_paragraphs() - in.store.used_paragraphs());
  c.printf("%4x cddaseg\n", in.store.capacity_paragraphs());
  c.print("Map:\n");
  // Shows place, name, kind and length for each block the walk returns; for a program the length
  // is its number of lines.
  for (BlockId b = in.store.next(kNoBlock, 0, true); b != kNoBlock; b = in.store.next(b, 0, true))
    c.printf("%4x %9s %d %d\n", in.store.place(b), in.store.name(b), in.store.kind(b), in.store.length(b));
  const uint32_t* index = d.observation_index();
  const uint32_t mobs = uint32_t(d.max_observations()), tobs = uint32_t(d.index_extent());
  // Index entries below mobs must hold values below mobs, and those from mobs on may not. With
  // mobs 100, a value of 100 in entry 5 returns 9998, and a value of 40 in entry 120 returns 9997.
  // The test against tobs keeps the loop inside the index when that is the shorter of the two.
  for (uint32_t k = 0; k < mobs && k < tobs; ++k)
    if (index[k] >= mobs) return report_error(in, 9998);
  for (uint32_t k = mobs; k < tobs; ++k)
    if (index[k] < mobs || index[k] > tobs) return report_error(in, 9997);
  return 0;
}

}  // namespace korex
