// label: the data label, variable labels, and the value-label sets (define,
// list, drop, save, and their assignment to variables).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/data/datafile.h"
#include "korex/data/value_labels.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "platform/files.h"

namespace korex {

namespace {

// Longer data and variable labels are cut to this length without a message.
constexpr int kMaxTextLabel = 31;
constexpr int kMaxSetsPerCommand = 251;
constexpr int kErrDiskFull = 699;

// A text token without its leading quote, cut to `keep` characters.
std::string text_of(const std::string& token, size_t keep) {
  std::string t = !token.empty() && token[0] == '"' ? token.substr(1) : token;
  if (t.size() > keep) t.resize(keep);
  return t;
}

int label_variable(Interp& in) {
  std::string name = in.tok.next();
  if (name.empty()) return report_required(in, "varname");
  int v = lookup_variable(in, name);
  // A failed lookup comes back as a negated return code.
  if (v < 0) return -v;
  std::string text = text_of(in.tok.next(), kMaxTextLabel);
  // Surplus text is refused before the label is written, so a label typed without quotes does not
  // store just its first word.
  if (!in.tok.next().empty()) return report_error(in, kErrSyntax);
  int rc = put_variable_label(in, in.data.var(v).name, text);
  if (rc != 0) return rc;
  in.data.changed = true;
  return 0;
}

// Stores only the name of the set in the variable and does not look the set up, so it can be
// assigned before it is defined. With no name given, the stored name becomes empty and the
// assignment is removed.
int label_values(Interp& in) {
  std::string name = in.tok.next();
  if (name.empty()) return report_required(in, "varname");
  if (in.data.is_xp()) return report_error(in, kErrNotOnXp);
  int v = lookup_variable(in, name);
  if (v < 0) return -v;
  if (in.data.is_string(v)) return report_error(in, kErrLabelStrings);
  std::string set = text_of(in.tok.next(), kMaxLabelText);
  const std::string& extra = in.tok.next();
  if (!extra.empty()) return report_not_allowed(in, extra);
  // Room for 8 characters and the terminating zero.
  std::snprintf(in.data.var(v).value_label, 9, "%s", set.c_str());
  in.data.changed = true;
  return 0;
}

int label_data(Interp& in) {
  std::string text = text_of(in.tok.next(), kMaxTextLabel);
  if (!in.tok.next().empty()) return report_error(in, kErrSyntax);
  std::snprintf(in.data.label, sizeof in.data.label, "%s", text.c_str());
  in.data.changed = true;
  return 0;
}

// Every set, newest first.
std::vector<std::string> all_sets(const Interp& in) {
  // The names are copied out, so label_drop can remove sets while it goes through the list.
  std::vector<std::string> names;
  for (BlockId b = in.store.next(kNoBlock, kBlockValueLabels); b != kNoBlock; b = in.store.next(b, kBlockValueLabels))
    names.emplace_back(in.store.name(b));
  return names;
}

int label_dir(Interp& in) {
  const std::string& extra = in.tok.next();
  if (!extra.empty()) return report_not_allowed(in, extra);
  for (const std::string& name : all_sets(in)) {
    bool stop = in.console.print(name);
    // The newline is called first so that the line is ended even when printing the name already
    // reported a stop.
    if (in.console.newline() || stop || in.interrupted()) return report_error(in, kErrBreak);
  }
  return 0;
}

// The names of sets that follow (up to `stop_word`, left unread): none or
// _all is every set; each name must be valid and exist. `given` tells
// whether any name was typed.
int read_set_names(Interp& in, std::vector<std::string>& names, bool& given, std::string_view stop_word = {}) {
  names.clear();
  bool all = false;
  // Kept apart from the list itself, because a bare command and _all both yield every set but
  // label_drop accepts only the second.
  given = false;
  std::vector<std::string> typed;
  for (;;) {
    const std::string& t = in.tok.next();
    if (t.empty()) break;
    if (!stop_word.empty() && t == stop_word) {
      // Put back so that standard_parse in label_save still finds it.
      in.tok.unread();
      break;
    }
    given = true;
    // _all wins over names typed beside it, and those are then not checked.
    if (t == "_all") all = true;
    else if (typed.size() < size_t(kMaxSetsPerCommand)) typed.push_back(t);
  }
  if (all || typed.empty()) {
    names = all_sets(in);
    return 0;
  }
  // A name that is not valid cannot name a set either.
  for (const std::string& name : typed)
    if (!is_valid_name(name) || !value_label_set_exists(in, name)) return report_name_error(in, kNameNotFound, name);
  // Reached only when every name has passed, so one wrong name keeps label_drop from dropping any
  // set.
  names = typed;
  return 0;
}

int label_list(Interp& in) {
  std::vector<std::string> names;
  bool given;
  int rc = read_set_names(in, names, given);
  if (rc != 0) return rc;
  std::vector<ValueLabel> entries;
  for (const std::string& name : names) {
    load_value_labels(in, name, entries);
    bool stop = in.console.print_at(kLevelHeading, name + ":");
    stop = in.console.newline() || stop;
    for (const ValueLabel& e : entries) {
      if (stop || in.interrupted()) return report_error(in, kErrBreak);
      LevelGuard g(in.console, kLevelResult);
      stop = in.console.printf("%14d ", e.value);
      // The print calls come before "|| stop", so a started line is completed; the stop is acted
      // on at the next entry or after the loop.
      stop = in.console.print(e.label()) || stop;
      stop = in.console.newline() || stop;
    }
    if (stop || in.interrupted()) return report_error(in, kErrBreak);
  }
  return 0;
}

int label_drop(Interp& in) {
  std::vector<std::string> names;
  bool given;
  int rc = read_set_names(in, names, given);
  if (rc != 0) return rc;
  // Dropping everything has to be asked for with _all.
  if (!given) return report_required(in, "name or _all");
  for (const std::string& name : names) drop_value_labels(in, name);
  return 0;
}

// label define lblname # label [# label ...] [, add modify]
int label_define(Interp& in) {
  Tokenizer& tok = in.tok;
  // The options are parsed first, although they come last on the line, because they decide how the
  // pairs are treated. The cursor then returns here.
  const size_t body = tok.cursor;
  // The options start at the first comma outside quotes.
  size_t comma = std::string::npos;
  // In 1 "yes, often" , add the first comma is inside quotes and is passed over; the second starts
  // the options.
  bool quoted = false;
  for (size_t k = body; k < tok.line.size(); ++k) {
    if (tok.line[k] == '"') quoted = !quoted;
    else if (tok.line[k] == ',' && !quoted) {
      comma = k;
      break;
    }
  }
  bool add = false, modify = false;
  if (comma != std::string::npos) {
    tok.set_cursor(comma);
    declare_options_only(in.decl);
    int rc = standard_parse(in);
    if (rc != 0) return rc;
    add = find_option(in, "add", 1, false) != 0;
    modify = find_option(in, "modify", 6, false) != 0;
    if ((rc = check_options(in)) != 0) return rc;
    // modify implies add: both start from the stored entries, but only modify may change or remove
    // one.
    add = add || modify;
  }
  // The pairs end where the options begin.
  auto next_before_comma = [&](Delimiters set) -> std::string {
    std::string t = tok.next(set);
    // Without options comma is npos, which no token start reaches, so every token passes.
    return tok.token_start >= comma ? std::string() : t;
  };
  tok.set_cursor(body);
  // A longer name is refused rather than cut, which could name another set.
  const std::string name = next_before_comma(Delimiters::kStandard);
  // Reads one token ahead to make sure that something follows the name, then goes back so that the
  // loop below sees it as the first number.
  size_t after_name = tok.cursor;
  if (next_before_comma(Delimiters::kNumeric).empty()) return report_error(in, kErrSyntax);
  if (!is_valid_name(name)) return report_name_error(in, kNameInvalid, name);
  tok.set_cursor(after_name);

  // A working copy. The stored set is replaced only by the last statement, so an error in any pair
  // leaves it as it was.
  std::vector<ValueLabel> entries;
  const bool existed = value_label_set_exists(in, name);
  if (add) load_value_labels(in, name, entries);
  for (;;) {
    std::string number = next_before_comma(Delimiters::kNumeric);
    if (number.empty()) break;
    double x = 0;
    // Labels hold 16-bit values: anything else could not be stored as typed.
    if (!parse_number(number, &x) || x != double(long(x)) || x < -32768 || x > 32767)
      return report_error(in, kErrSyntax);
    const std::string token = next_before_comma(Delimiters::kStandard);
    if (token.empty()) return report_error(in, kErrSyntax);
    ValueLabel entry;
    entry.value = int16_t(x);
    entry.set_label(text_of(token, kMaxLabelText));
    auto at = std::find_if(entries.begin(), entries.end(), [&](const ValueLabel& e) { return e.value == entry.value; });
    // An empty label, as in 3 "" with modify, removes the entry for 3. If there is no such entry,
    // nothing happens.
    if (entry.text[0] == 0) {
      if (!modify) return report_error(in, kErrModifyLabel);
      if (at != entries.end()) entries.erase(at);
    } else if (at != entries.end()) {
      // This also catches a value repeated within the command, since earlier pairs are already in
      // entries: 1 "a" 1 "b" is refused without modify.
      if (!modify) return report_error(in, kErrModifyLabel);
      *at = entry;
    } else {
      if (int(entries.size()) >= kMaxValueLabels) return report_error(in, kErrTooManyValues);
      entries.push_back(entry);
    }
  }
  // Tested after the pairs have been read, so an error in them is reported first.
  if (existed && !add) {
    LevelGuard g(in.console, kLevelError);
    in.console.print("label " + name + " already defined\n");
    return 110;
  }
  return store_value_labels(in, name, entries);
}

// The do-file that defines the sets again, with CR LF line ends.
std::string set_definitions(const Interp& in, const std::vector<std::string>& names) {
  // With the semicolon as delimiter one define command can run over many lines. A set yn with one
  // entry becomes label define yn, then 1 "yes", then a line with only the semicolon.
  std::string text = "#delimit ;\r\n";
  std::vector<ValueLabel> entries;
  char line[40];
  for (const std::string& name : names) {
    load_value_labels(in, name, entries);
    text += "label define " + name + "\r\n";
    for (const ValueLabel& e : entries) {
      std::snprintf(line, sizeof line, "%d \"%s\"\r\n", e.value, e.text);
      text += line;
    }
    text += ";\r\n";
  }
  return text;
}

// label save [lblnames] using filename [, replace]
int label_save(Interp& in) {
  std::vector<std::string> names;
  bool given;
  int rc = read_set_names(in, names, given, "using");
  if (rc != 0) return rc;
  // No set exists, so the command succeeds without writing a file or parsing the rest of the line.
  if (names.empty()) return 0;
  declare_options_only(in.decl);
  in.decl.using_rule = SyntaxDeclaration::UsingRule::kRequired;
  if ((rc = standard_parse(in)) != 0) return rc;
  const bool replace = find_option(in, "replace", 7, false) != 0;
  if ((rc = check_options(in)) != 0) return rc;
  std::string file = complete_file_name(in, in.parse.using_name, "do");
  // The text is complete before the output file is opened.
  const std::string text = set_definitions(in, names);
  platform::AtomicFile out;
  if ((rc = open_output_file(in, file, replace, out)) != 0) return rc;
  // The output is committed only after the whole text has been written; a failed write abandons it
  // instead.
  if (platform::write_atomic(out, text.data(), text.size()) != 0) {
    platform::abandon_atomic(out);
    in.console.print_at(kLevelError, "insufficient disk space\n");
    return kErrDiskFull;
  }
  if ((rc = commit_output_file(in, file, out)) != 0) return rc;
  in.console.printf("file %s saved\n", file.c_str());
  return 0;
}

// Subcommands in the order they are tried (the order decides abbreviations).
struct LabelSubcommand {
  const char* word;
  // The fewest letters accepted: "var" and "val" are told apart by their third letter, so "va"
  // matches neither, while "drop" and "save" must be typed in full.
  int minimum;
  int (*run)(Interp&);
};
constexpr LabelSubcommand kLabelSubcommands[] = {
    {"variable", 3, label_variable}, {"values", 3, label_values}, {"data", 2, label_data},
    {"dir", 2, label_dir},           {"list", 1, label_list},     {"drop", 4, label_drop},
    {"define", 2, label_define},     {"save", 4, label_save},
};

}  // namespace

int cmd_label(Interp& in, int /*arg*/) {
  if (in.by_state != 0) return report_error(in, kErrNotWithBy);
  std::string word = in.tok.next();
  // The subcommand word has been read, so each handler goes on with the token after it.
  for (const LabelSubcommand& s : kLabelSubcommands)
    if (abbreviates(word, s.word, s.minimum)) return s.run(in);
  return report_error(in, kErrSyntax);
}

}  // namespace korex
