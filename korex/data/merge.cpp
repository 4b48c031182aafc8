// merge and append: the observations of a data file joined to those in
// memory, by position or by key variables on which both are sorted, or
// added after them. The file is read through the using-file reader, record
// by record; new observations are built directly behind the last one in use
// and counted only at the end, so a failure leaves memory as it was.
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/data/datafile.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

constexpr int kErrFileNotFound = 601;
constexpr std::string_view kMergeName = "_merge";
constexpr uint8_t kMasterOnly = 1, kUsingOnly = 2, kBoth = 3;
constexpr long kPollEvery = 1024;  // records between looks at the interrupt flag

int declare_and_parse(Interp& in, bool merging) {
  SyntaxDeclaration& d = in.decl;
  d.data_kind = merging ? SyntaxDeclaration::DataKindRule::kDataOnly : SyntaxDeclaration::DataKindRule::kAny;
  d.varlist = merging ? Allow::kOptional : Allow::kNo;
  d.in = SyntaxDeclaration::InRule::kNo;
  d.if_rule = SyntaxDeclaration::IfRule::kNo;
  d.using_rule = SyntaxDeclaration::UsingRule::kRequired;
  d.options = true;
  return standard_parse(in);
}

// The merge walk over master observations and using records, both in key
// order. `last` is the number of the last observation in use.
class MergeWalk {
 public:
  MergeWalk(Interp& in, UsingFile& file, int merge_var)
      : in_(in), data_(in.data), file_(file), merge_(merge_var), N_(in.data.N), last_(in.data.N) {}

  int run() {
    for (int i = 1; i <= N_; ++i) data_.put_number(merge_, i, 0);
    int m = 1;
    bool needed = true;
    UsingFile::Record record;
    int rc = 0;
    while (!(needed && !file_.records_left())) {
      if (needed) {
        if ((rc = read(record)) != 0) return rc;
        needed = false;
      }
      if (m > N_) {
        if ((rc = append_from(record, N_)) != 0) return rc;
        needed = true;
        continue;
      }
      int c = file_.compare(record, m);
      if (c == 0) {
        file_.complete(record, m);
        data_.put_number(merge_, m, kBoth);
        ++m;
        // The record stays meaningful for the master observations that
        // follow with the same keys, once the file has moved past it.
        hold(record);
        if (file_.records_left()) {
          if ((rc = read(record)) != 0) return rc;
          if (file_.compare(record, m) != 0) complete_equal(m);
        } else {
          complete_equal(m);
          needed = true;
        }
      } else if (c < 0) {
        if (data_.get_number(merge_, m) == 0) data_.put_number(merge_, m, kMasterOnly);
        ++m;
      } else {
        if ((rc = append_from(record, m - 1)) != 0) return rc;
        needed = true;
      }
    }
    for (int i = m; i <= N_; ++i)
      if (data_.get_number(merge_, i) == 0) data_.put_number(merge_, i, kMasterOnly);
    return 0;
  }

  int last() const { return last_; }

 private:
  int read(UsingFile::Record& record) {
    if (file_.records_read() % kPollEvery == kPollEvery - 1 && in_.interrupted()) return report_error(in_, kErrBreak);
    return file_.next(record);
  }

  // A new observation from the record: a copy of observation `twin`
  // completed with it when their keys agree, else the record alone.
  int append_from(const UsingFile::Record& record, int twin) {
    if (last_ + 1 > data_.max_observations() - 1) return report_error(in_, kErrNoRoomObservations);
    const int i = ++last_;
    if (file_.compare(record, twin) == 0) {
      data_.copy_observation(twin, i);
      file_.complete(record, i);
      data_.put_number(merge_, i, kBoth);
    } else {
      file_.fill(record, i);
      data_.put_number(merge_, i, kUsingOnly);
    }
    return 0;
  }

  void hold(const UsingFile::Record& record) {
    held_bytes_.assign(record.bytes, record.bytes + file_.record_bytes());
    held_.bytes = held_bytes_.data();
    held_.number = record.number;
  }

  // Master observations from m on whose keys equal the held record's.
  void complete_equal(int m) {
    for (int i = m; i <= N_ && file_.compare(held_, i) == 0; ++i) {
      file_.complete(held_, i);
      data_.put_number(merge_, i, kBoth);
    }
  }

  Interp& in_;
  DataSet& data_;
  UsingFile& file_;
  int merge_;
  int N_, last_;
  std::vector<uint8_t> held_bytes_;
  UsingFile::Record held_;
};

int append_all(Interp& in, UsingFile& file, int* last) {
  DataSet& data = in.data;
  UsingFile::Record record;
  *last = data.N;
  while (file.records_left()) {
    if (file.records_read() % kPollEvery == kPollEvery - 1 && in.interrupted()) return report_error(in, kErrBreak);
    int rc = file.next(record);
    if (rc != 0) return rc;
    if (*last + 1 > data.max_observations() - 1) return report_error(in, kErrNoRoomObservations);
    file.fill(record, ++*last);
  }
  return 0;
}

// What merge and append share once the command line is read: the file is
// opened, read and closed; on failure memory returns to its state before.
int join_file(Interp& in, const std::vector<int>& keys, bool merging, bool value_labels) {
  DataSet& data = in.data;
  std::string name = complete_file_name(in, in.parse.using_name, data.is_xp() ? "xp" : "dta");
  platform::File handle;
  if (open_data_file(name, handle) != 0) return report_file_error(in, name, kErrFileNotFound);
  FileSource src(handle);
  UsingFile file(in, src, name);
  int last = data.N;
  int rc = file.open(keys);
  if (rc == 0 && merging) {
    rc = create_variable(in, kMergeName, kTypeByte);
    if (rc == 0) {
      MergeWalk walk(in, file, data.K);
      rc = walk.run();
      last = walk.last();
    }
  } else if (rc == 0 && data.is_xp()) {
    // A crossproduct matrix holds sums that no file record can be added to;
    // the file was opened first so that a data file gets its own message.
    rc = report_error(in, kErrNotOnXp);
  } else if (rc == 0) {
    rc = append_all(in, file, &last);
  }
  if (rc == 0 && value_labels) rc = file.define_value_labels();
  platform::close_file(handle);
  if (rc != 0) {
    file.roll_back();
    return rc;
  }
  data.N = last;
  data.changed = true;
  data.sort_list.clear();
  return 0;
}

}  // namespace

// merge [varlist] using filename [, label]
int cmd_merge(Interp& in, int /*arg*/) {
  int rc = declare_and_parse(in, true);
  if (rc != 0) return rc;
  const bool value_labels = switch_option(in, "label", 1, 1) != 0;
  if ((rc = check_options(in)) != 0) return rc;
  DataSet& data = in.data;
  if (data.N == 0) return report_error(in, kErrNoDataInUse);
  int exists = data.find_variable(kMergeName, LookupMode::kNew);
  if (exists == -kLookupExists) return report_name_error(in, kNameAlreadyDefined, kMergeName);
  std::vector<int> keys;
  if (in.parse.varlist_given) {
    keys = in.parse.varlist;
    bool sorted = data.sort_list.size() >= keys.size();
    for (size_t k = 0; k < keys.size() && sorted; ++k) sorted = data.sort_list[k] == keys[k];
    if (!sorted) {
      LevelGuard g(in.console, kLevelError);
      in.console.print("master data ");
      return report_error(in, kErrNotSorted);
    }
  }
  return join_file(in, keys, true, value_labels);
}

// append using filename [, label]
int cmd_append(Interp& in, int /*arg*/) {
  int rc = declare_and_parse(in, false);
  if (rc != 0) return rc;
  const bool value_labels = switch_option(in, "label", 1, 1) != 0;
  if ((rc = check_options(in)) != 0) return rc;
  if (in.data.N == 0) return report_error(in, kErrNoDataInUse);
  return join_file(in, {}, false, value_labels);
}

}  // namespace korex
