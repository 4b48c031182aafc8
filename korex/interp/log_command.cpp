// log, more and beep: the log stream's file, the pause, the bell.
#include <string>

#include "korex/commands.h"
#include "korex/data/datafile.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "platform/files.h"

namespace korex {

namespace {

// The log sink captures nothing and writes through this handle, so the handle must stay open for
// as long as the sink is set.
platform::File g_log_file;

// The absolute form kept for query: drive, root folder, name.
std::string absolute_name(const std::string& name) {
  // A name ending in a colon is kept as typed, with no drive or folder added.
  if (!name.empty() && name.back() == ':') return name;
  std::string drive, rest = name;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = std::string(1, char(std::toupper(static_cast<unsigned char>(rest[0])))) + ":";
    rest.erase(0, 2);
  } else {
    drive = std::string(1, platform::current_drive()) + ":";
  }
  if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
    std::string folder;
    platform::current_folder(folder);
    // A root folder already ends in a backslash; adding another would double it.
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    rest = folder + rest;
  }
  return drive + rest;
}

// Parses and checks everything before touching the file, and changes the console only once the
// file exists, so a failure leaves no half-open log.
int log_using(Interp& in) {
  Console& c = in.console;
  SyntaxDeclaration& d = in.decl;
  d.varlist = Allow::kNo;
  d.in = SyntaxDeclaration::InRule::kNo;
  d.if_rule = SyntaxDeclaration::IfRule::kNo;
  d.using_rule = SyntaxDeclaration::UsingRule::kRequired;
  d.options = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  bool replace = switch_option(in, "replace", 7, 0) == 1;
  bool proc = switch_option(in, "proc", 1, 1) == 1;
  if ((rc = check_options(in)) != 0) return rc;
  if (c.log_handle >= 0) return report_error(in, kErrLogOpen);
  std::string name = complete_file_name(in, in.parse.using_name, "log");
  std::string full = absolute_name(name);
  // Device names skip the existence test, as there is no earlier file to protect. Messages show
  // the full name, while the file calls use the completed one.
  if (!names_device(name) && !replace && platform::file_exists(name)) return report_file_error(in, full, 602);
  platform::File f;
  if (platform::create_file(name, f) != 0) return report_file_error(in, full, 603);
  g_log_file = f;
  // A handle of 0 or more is what marks a log as open, both here and in cmd_log.
  c.log_handle = f.fd;
  c.log_name = full;
  c.log.active = true;
  c.log.procedure_output = proc;
  c.log.column = 0;
  c.log.lines = 0;
  c.log.sink = [](const char* bytes, size_t n) {
    size_t written = 0;
    platform::write_file(g_log_file, bytes, n, &written);  // a failing log is not reported
  };
  return 0;
}

}  // namespace

int cmd_log(Interp& in, int) {
  Console& c = in.console;
  std::string word = in.tok.next();
  if (word.empty()) return 0;
  if (word == "using") {
    // Hands the word back so that standard_parse meets "using" itself.
    in.tok.unread();
    return log_using(in);
  }
  enum { kOn, kOff, kClose } action;
  if (word == "on") action = kOn;
  else if (word == "off") action = kOff;
  else if (word == "close") action = kClose;
  else {
    LevelGuard g(c, kLevelError);
    c.print(word + " invalid\n");
    return 198;
  }
  // Tested before the open log, so "log on x" gives 198 even when no log is open.
  if (!in.tok.at_end()) {
    std::string extra = in.tok.next();
    LevelGuard g(c, kLevelError);
    c.print(extra + " invalid\n");
    return 198;
  }
  if (c.log_handle < 0) {
    c.print_at(kLevelError, "No log file open\n");
    return 606;
  }
  // On and off only switch the flag; the file and sink stay, so output resumes in the same file.
  if (action == kOn) c.log.active = true;
  else if (action == kOff) c.log.active = false;
  else {
    c.log.active = false;
    // The sink goes before the file is closed, so nothing can write through a closed handle.
    c.log.sink = nullptr;
    platform::close_file(g_log_file);
    c.log_handle = -1;
    c.log_name.clear();
  }
  return 0;
}

int cmd_more(Interp& in, int) {
  if (in.by_state != 0) return report_error(in, kErrNotWithBy);
  if (!in.tok.at_end()) return report_error(in, kErrSyntax);
  in.console.clear_more_mark();
  in.console.more();
  // An interruption during the pause becomes return code 1.
  return in.interrupted() ? 1 : 0;
}

int cmd_beep(Interp& in, int) {
  if (in.by_state != 0) return report_error(in, kErrNotWithBy);
  if (!in.tok.at_end()) return report_error(in, kErrSyntax);
  in.console.write_raw("\a");
  return 0;
}

}  // namespace korex
