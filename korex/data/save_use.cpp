// save and use: the commands around the data-file reader and writer.
#include <string>

#include "korex/commands.h"
#include "korex/data/datafile.h"
#include "korex/interp/interp.h"
#include "korex/interp/macros.h"
#include "korex/interp/messages.h"
#include "platform/devices.h"
#include "platform/files.h"

namespace korex {

namespace {

constexpr int kErrFileNotFound = 601;
constexpr int kErrFileExists = 602;
constexpr int kErrCannotOpen = 603;
constexpr int kErrDiskFull = 699;

class AtomicSink : public ByteSink {
 public:
  explicit AtomicSink(platform::AtomicFile& file) : file_(file) {}
  bool write(const void* src, size_t n) override { return platform::write_atomic(file_, src, n) == 0; }

 private:
  platform::AtomicFile& file_;
};

int report_disk_full(Interp& in) {
  in.console.print_at(kLevelError, "insufficient disk space\n");
  return kErrDiskFull;
}

// Writes to a device such as a printer port: no existence checks, no
// temporary file.
int save_to_device(Interp& in, const std::string& name, bool value_labels) {
  platform::File file;
  if (platform::open_device_for_writing(platform::device_from_name(name), file) != 0)
    return report_file_error(in, name, kErrCannotOpen);
  FileSink sink(file);
  int rc = store_data_file(in, sink, value_labels);
  int closed = platform::close_file(file);
  if (rc == kErrBreak) return report_error(in, rc);
  if (rc != 0 || closed != 0) return report_disk_full(in);
  return 0;
}

int save_to_file(Interp& in, const std::string& name, bool replace, bool value_labels) {
  platform::AtomicFile file;
  int rc = open_output_file(in, name, replace, file);
  if (rc != 0) return rc;
  AtomicSink sink(file);
  rc = store_data_file(in, sink, value_labels);
  if (rc != 0) {
    platform::abandon_atomic(file);
    return rc == kErrBreak ? report_error(in, rc) : report_disk_full(in);
  }
  return commit_output_file(in, name, file);
}

}  // namespace

// Writes a new file beside the old one and renames it over the old one only
// when the whole file is on the disk: a failed save never costs the old file.
int open_output_file(Interp& in, const std::string& name, bool replace, platform::AtomicFile& file) {
  bool exists = platform::file_exists(name) || platform::folder_exists(name);
  if (exists && !replace) return report_file_error(in, name, kErrFileExists);
  // A read-only file is not replaced behind its owner's back.
  if (exists && !platform::file_writable(name)) return report_file_error(in, name, kErrCannotOpen);
  if (!exists && replace) in.console.printf("(Note: file %s not found)\n", name.c_str());
  if (platform::begin_atomic(name, file) != 0) return report_file_error(in, name, kErrCannotOpen);
  return 0;
}

int commit_output_file(Interp& in, const std::string& name, platform::AtomicFile& file) {
  // commit removes the temporary file itself when the flush or rename fails;
  // a rename refused (the name is a folder, say) is a file that cannot be
  // opened, anything else a failed write.
  int rc = platform::commit_atomic(file);
  if (rc == platform::kAccessDenied) return report_file_error(in, name, kErrCannotOpen);
  if (rc != 0) return report_disk_full(in);
  return 0;
}

int cmd_save(Interp& in, int /*arg*/) {
  std::string typed = read_file_name_argument(in);
  declare_options_only(in.decl);
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  bool replace = find_option(in, "replace", 7, false) != 0;
  bool value_labels = switch_option(in, "label", 5, 1) != 0;
  rc = check_options(in);
  if (rc != 0) return rc;

  DataSet& data = in.data;
  if (data.N == 0) return report_error(in, kErrNoObservations);
  if (data.used_width() > kMaxRecordBytes) return report_error(in, kErrSystemLimit);
  std::string name;
  if (typed.empty()) {
    // The name of the file last read or written is already complete.
    name = macro_or_empty(in, kFileNameMacro);
    if (name.empty() || name.size() > size_t(kMaxFileNameLength)) return report_error(in, kErrFileSpec);
  } else {
    name = complete_file_name(in, typed, data.is_xp() ? "xp" : "dta");
  }
  rc = names_device(name) ? save_to_device(in, name, value_labels) : save_to_file(in, name, replace, value_labels);
  if (rc != 0) return rc;
  in.console.printf("file %s saved\n", name.c_str());
  data.changed = false;
  return set_macro(in, kFileNameMacro, name);
}

int cmd_use(Interp& in, int /*arg*/) {
  std::string typed = read_file_name_argument(in);
  declare_options_only(in.decl);
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  // "replace" is accepted for "clear"; both only in full.
  bool clear = find_option(in, "clear", 5, false) != 0;
  if (find_option(in, "replace", 7, false) != 0) clear = true;
  bool value_labels = switch_option(in, "label", 5, 1) != 0;
  rc = check_options(in);
  if (rc != 0) return rc;
  if (typed.empty()) return report_error(in, kErrFileSpec);
  if (in.data.changed && !clear) return report_error(in, kErrDataWouldBeLost);

  std::string name = complete_file_name(in, typed, "dta");
  platform::File file;
  if (open_data_file(name, file) != 0) return report_file_error(in, name, kErrFileNotFound);
  FileSource src(file);
  rc = load_data_file(in, src, name, value_labels);
  platform::close_file(file);
  return rc;
}

}  // namespace korex
