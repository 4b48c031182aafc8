/*
 * Wraps the host's file calls so that users' names work on a case-sensitive disk and failures come
 * back as the old error numbers. A name is first rewritten by native_path; resolve_existing then
 * looks for it on disk, and resolve_new supplies a name when nothing is there yet. The opened
 * descriptor travels in a File through the read, write and seek functions to close_file. Atomic
 * replacement builds on the same pieces: begin_atomic opens a temporary file, write_atomic fills
 * it, and commit_atomic syncs, closes and renames it in that order.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// ENOENT says that the name is missing, ENOTDIR that something used as a folder is not one. Errors
// without a counterpart, such as ESPIPE from seeking in a pipe, become kGeneralFailure.
int from_errno(int e) {
  switch (e) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kOutOfMemory;
    case ENAMETOOLONG: return kInvalidName;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    case EEXIST: return kFileExists;
    default: return kGeneralFailure;
  }
}

// Folds ASCII letters only, whatever the locale. Bytes of accented letters in UTF-8 must therefore
// match exactly.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// lstat does not follow links, so a symbolic link counts as existing even when its target is gone.
bool exists_native(const std::string& native) {
  struct stat st;
  return ::lstat(native.c_str(), &st) == 0;
}

// Finds the entry of folder (native, "" for the current folder) whose name
// equals component ignoring case; the smallest such name in byte order, so
// the choice does not depend on the folder's internal order.
bool match_in_folder(const std::string& folder, std::string_view component, std::string& found) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  bool any = false;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string_view name(entry->d_name);
    if (!same_ignoring_case(name, component)) continue;
    // found means nothing until any is true, hence the order of the test. With both "Report.txt"
    // and "REPORT.TXT" present, "report.txt" finds "REPORT.TXT", because "E" sorts before "e".
    if (!any || name < std::string_view(found)) {
      found.assign(name);
      any = true;
    }
  }
  ::closedir(dir);
  return any;
}

// An empty folder stands for the current one and must not gain a slash, or a relative name would
// turn into one at the root.
std::string join(const std::string& folder, std::string_view component) {
  if (folder.empty()) return std::string(component);
  if (folder.back() == '/') return folder + std::string(component);
  return folder + "/" + std::string(component);
}

// Splits a native name into its leading root ("/" or "") and components.
void split_components(const std::string& native, std::string& root,
                      std::vector<std::string_view>& parts) {
  // The parts are views into native, which must outlive them and stay unchanged. "/a//b/" gives
  // the root "/" and the parts "a" and "b"; empty parts are dropped.
  std::string_view rest(native);
  root.clear();
  if (!rest.empty() && rest.front() == '/') {
    root.assign(1, '/');
    rest.remove_prefix(1);
  }
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
}

// Resolves the first `count` components case-insensitively onto `path`.
int resolve_components(const std::string& root, const std::vector<std::string_view>& parts,
                       std::size_t count, std::string& path) {
  path = root;
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view part = parts[i];
    std::string exact = join(path, part);
    // An exact name is taken before the folder is searched, so it wins over names that differ only
    // in case. "." and ".." pass through without a look at the disk.
    if (part == "." || part == ".." || exists_native(exact)) {
      path = exact;
      continue;
    }
    std::string found;
    if (!match_in_folder(path, part, found)) {
      // The comparison is with all parts, not with count. For "docs/a.txt" a missing "docs" gives
      // kPathNotFound and a missing "a.txt" gives kFileNotFound. resolve_new leaves out the last
      // part, so a miss there is kPathNotFound.
      return i + 1 == parts.size() ? kFileNotFound : kPathNotFound;
    }
    path = join(path, found);
  }
  return kFileOk;
}

int open_native(const std::string& native, int flags, File& file) {
  int fd;
  do {
    // The process's umask still reduces the mode 0666, which matters only for a file created here.
    // file is left untouched unless the open succeeds.
    fd = ::open(native.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return from_errno(errno);
  file = File{};
  file.fd = fd;
  return kFileOk;
}

int open_existing_or_new(std::string_view name, int flags, File& file) {
  std::string native;
  int rc = resolve_existing(name, native);
  // Only a missing last component leads to a new name; a missing folder is returned as an error.
  // When "Report.txt" exists, creating "REPORT.TXT" opens the existing file instead of adding a
  // second one.
  if (rc == kFileNotFound) rc = resolve_new(name, native);
  if (rc != 0) return rc;
  return open_native(native, flags, file);
}

}  // namespace

// "C:\docs\A.TXT" becomes "/docs/A.TXT". "C:a.txt" becomes "a.txt", relative to the current
// folder, and "C:" alone becomes empty, which the resolve functions refuse.
std::string native_path(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    name.remove_prefix(2);
  }
  for (char c : name) out.push_back(c == '\\' ? '/' : c);
  return out;
}

int resolve_existing(std::string_view name, std::string& native) {
  std::string plain = native_path(name);
  if (plain.empty()) return kInvalidName;
  if (exists_native(plain)) {
    native = plain;
    return kFileOk;
  }
  std::string root;
  std::vector<std::string_view> parts;
  split_components(plain, root, parts);
  if (parts.empty()) return kFileNotFound;
  return resolve_components(root, parts, parts.size(), native);
}

int resolve_new(std::string_view name, std::string& native) {
  std::string plain = native_path(name);
  // A name ending in a separator has no last component to create, so it is refused before
  // splitting would drop that separator.
  if (plain.empty() || plain.back() == '/') return kInvalidName;
  std::string root;
  std::vector<std::string_view> parts;
  split_components(plain, root, parts);
  if (parts.empty()) return kInvalidName;
  std::string folder;
  int rc = resolve_components(root, parts, parts.size() - 1, folder);
  if (rc != 0) return kPathNotFound;
  native = join(folder, parts.back());
  return kFileOk;
}

int open_read(std::string_view name, File& file) {
  std::string native;
  int rc = resolve_existing(name, native);
  if (rc != 0) return rc;
  return open_native(native, O_RDONLY, file);
}

int create_file(std::string_view name, File& file) {
  return open_existing_or_new(name, O_WRONLY | O_CREAT | O_TRUNC, file);
}

int open_append(std::string_view name, File& file) {
  return open_existing_or_new(name, O_WRONLY | O_CREAT | O_APPEND, file);
}

int open_read_write(std::string_view name, File& file) {
  // Without O_TRUNC the old contents stay, and reading and writing begin at offset 0.
  return open_existing_or_new(name, O_RDWR | O_CREAT, file);
}

File standard_input() { return File{0, -1, false}; }
File standard_output() { return File{1, -1, false}; }
File standard_error() { return File{2, -1, false}; }

int read_file(File& file, void* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  if (file.fd < 0) return kInvalidHandle;
  auto* out = static_cast<unsigned char*>(buffer);
  // A terminal hands over a line at a time; anything else is read until the
  // request is filled or the data ends.
  bool regular = ::isatty(file.fd) == 0;
  while (*got < size) {
    ssize_t n = ::read(file.fd, out + *got, size - *got);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes read before the error are still delivered, and the call then counts as a success.
      return *got > 0 ? kFileOk : kReadFault;
    }
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
    // Going on would make the user type until the whole request was filled.
    if (!regular) break;
  }
  return kFileOk;
}

int read_file_at(const File& file, std::int64_t offset, void* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  if (file.fd < 0) return kInvalidHandle;
  auto* out = static_cast<unsigned char*>(buffer);
  while (*got < size) {
    // The offset moves with *got, so a short read continues where it stopped: after 100 bytes from
    // offset 4096 the next call asks at 4196.
    ssize_t n = ::pread(file.fd, out + *got, size - *got, off_t(offset + std::int64_t(*got)));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Unlike read_file, an error is reported even after some bytes have arrived; *got still
      // counts them.
      return kReadFault;
    }
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
  }
  return kFileOk;
}

int read_rest(File& file, std::vector<std::uint8_t>& bytes, std::size_t limit, bool* truncated) {
  bytes.clear();
  if (truncated != nullptr) *truncated = false;
  if (file.fd < 0) return kInvalidHandle;
  struct stat st;
  std::size_t chunk = 1 << 16;
  // For a regular file the first request covers the whole file and one byte more, capped at limit
  // + 1, instead of growing the buffer in steps.
  if (::fstat(file.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    chunk = std::min<std::size_t>(std::size_t(st.st_size) + 1, limit + 1);
  for (;;) {
    std::size_t at = bytes.size();
    // One byte beyond the limit is asked for, to tell a full result from a truncated one. With
    // limit 100, a file of 100 bytes leaves the last request of 1 byte empty, while a file of 101
    // bytes fills it and is cut back to 100. want stays at least 1 because a size above the limit
    // returns below.
    std::size_t want = std::min(chunk, limit + 1 - at);
    bytes.resize(at + want);
    std::size_t got = 0;
    int rc = read_file(file, bytes.data() + at, want, &got);
    // Trimmed before the error check, so that after a failure bytes holds only data that was
    // really read.
    bytes.resize(at + got);
    if (rc != 0) return rc;
    if (bytes.size() > limit) {
      bytes.resize(limit);
      if (truncated != nullptr) *truncated = true;
      return kFileOk;
    }
    if (got == 0) return kFileOk;
  }
}

int write_file(File& file, const void* data, std::size_t size, std::size_t* written) {
  std::size_t done = 0;
  if (written != nullptr) *written = 0;
  if (file.fd < 0) return kInvalidHandle;
  const auto* in = static_cast<const unsigned char*>(data);
  while (done < size) {
    // write may take only part of the data, as pipes and nearly full disks do, so the loop offers
    // the remainder again.
    ssize_t n = ::write(file.fd, in + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written != nullptr) *written = done;
      // A print queue that has gone away ends here as kWriteFault, since its pipe no longer raises
      // a signal.
      return errno == ENOSPC || errno == EDQUOT ? kDiskFull : kWriteFault;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (written != nullptr) *written = done;
  // Reaching this with bytes left means that write accepted none, which is treated as a full disk.
  return done == size ? kFileOk : kDiskFull;
}

int write_text(File& file, std::string_view text) {
  return write_file(file, text.data(), text.size(), nullptr);
}

int seek_file(File& file, std::int64_t offset, SeekFrom from, std::int64_t* position) {
  if (file.fd < 0) return kInvalidHandle;
  int whence = from == SeekFrom::start ? SEEK_SET : from == SeekFrom::current ? SEEK_CUR : SEEK_END;
  off_t at = ::lseek(file.fd, static_cast<off_t>(offset), whence);
  if (at < 0) return from_errno(errno);
  if (position != nullptr) *position = at;
  return kFileOk;
}

int tell_file(File& file, std::int64_t* position) {
  return seek_file(file, 0, SeekFrom::current, position);
}

int file_size(File& file, std::int64_t* size) {
  if (file.fd < 0) return kInvalidHandle;
  struct stat st;
  if (::fstat(file.fd, &st) != 0) return from_errno(errno);
  *size = st.st_size;
  return kFileOk;
}

// Pipes and some devices cannot be synced and answer EINVAL; that counts as success, as does
// EROFS.
int sync_file(File& file) {
  if (file.fd < 0) return kInvalidHandle;
  // The data, and what is needed to read them back; a late write error
  // (a full disk met when the data reach it) shows here.
  if (::fdatasync(file.fd) != 0 && errno != EINVAL && errno != EROFS) return kWriteFault;
  return kFileOk;
}

int close_file(File& file) {
  int rc = kFileOk;
  if (file.fd >= 0 && file.owned) {
    // After EINTR Linux has already released the descriptor. Closing it again could hit a file
    // that another thread has just opened under the same number.
    if (::close(file.fd) != 0 && errno != EINTR) rc = kWriteFault;
  }
  // This must come after the close: the helper reads until its input ends, and waiting while the
  // pipe is still open would block both sides.
  if (file.child > 0) {
    int status = 0;
    pid_t waited;
    do {
      waited = ::waitpid(file.child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      // An earlier close error is kept; the helper's failure is reported only when there was none.
      if (rc == kFileOk) rc = kWriteFault;
    }
  }
  // The reset happens after failures too, so a second call finds nothing to close or wait for.
  file = File{};
  return rc;
}

bool file_exists(std::string_view name) {
  std::string native;
  if (resolve_existing(name, native) != 0) return false;
  struct stat st;
  // stat follows links, so a link to a folder is not a file here, and a link with no target does
  // not exist. Devices and pipes do count as files.
  return ::stat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool exact_file_exists(std::string_view name) {
  std::string native = native_path(name);
  struct stat st;
  // native_path alone is used, so no search by case takes place. S_ISREG also rules out folders
  // and devices.
  return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.c_str(), R_OK) == 0;
}

bool file_writable(std::string_view name) {
  std::string native;
  if (resolve_existing(name, native) != 0) return false;
  return ::access(native.c_str(), W_OK) == 0;
}

bool folder_exists(std::string_view name) {
  std::string native;
  if (resolve_existing(name, native) != 0) return false;
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int delete_file(std::string_view name) {
  std::string native;
  int rc = resolve_existing(name, native);
  if (rc != 0) return rc;
  if (::unlink(native.c_str()) != 0) return from_errno(errno);
  return kFileOk;
}

int rename_file(std::string_view from, std::string_view to) {
  std::string source, target;
  int rc = resolve_existing(from, source);
  if (rc != 0) return rc;
  // This search ignores case as well, so renaming "A.TXT" to "a.txt" gives kFileExists.
  rc = resolve_existing(to, target);
  if (rc == kFileOk) return kFileExists;  // the old system never replaced on rename
  rc = resolve_new(to, target);
  if (rc != 0) return rc;
  if (::rename(source.c_str(), target.c_str()) != 0) return from_errno(errno);
  return kFileOk;
}

int begin_atomic(std::string_view name, AtomicFile& atomic) {
  atomic = AtomicFile{};
  std::string target;
  int rc = resolve_existing(name, target);
  if (rc == kFileNotFound) rc = resolve_new(name, target);
  if (rc != 0) return rc;
  // The temporary file lies beside the target because rename cannot move a file from one file
  // system to another. mkstemp replaces the six X in place, which is why it gets a writable copy
  // ending in a zero.
  std::string pattern = target + ".tmpXXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = ::mkstemp(buffer.data());
  if (fd < 0) return from_errno(errno);
  // mkstemp creates 0600; give the file the usual permissions instead.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  atomic.file.fd = fd;
  atomic.temporary.assign(buffer.data());
  atomic.target = target;
  return kFileOk;
}

int write_atomic(AtomicFile& atomic, const void* data, std::size_t size) {
  int rc = write_file(atomic.file, data, size, nullptr);
  // The temporary file is left in place after a failure; the caller then has to call
  // abandon_atomic.
  if (rc != kFileOk) return rc;
  atomic.written += std::int64_t(size);
  // The disk starts on what is written while the rest is composed, so the
  // sync at commit waits only for the tail. Failures show at that sync.
  constexpr std::int64_t kStartEvery = 512 * 1024;
  // Two writes of 300 KiB show the step: after the first, 300 is below 512 and nothing happens;
  // after the second, the range from 0 to 600 KiB is started and started becomes 600 KiB.
  if (atomic.written - atomic.started >= kStartEvery) {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(atomic.file.fd, atomic.started, atomic.written - atomic.started, SYNC_FILE_RANGE_WRITE);
#endif
    atomic.started = atomic.written;
  }
  return kFileOk;
}

int commit_atomic(AtomicFile& atomic) {
  // The sync has to come before the rename. Otherwise a crash could leave the target's name on a
  // file whose data never reached the disk.
  int rc = sync_file(atomic.file);
  int closed = close_file(atomic.file);
  // The file is closed even when the sync failed, and the first error is the one returned. A
  // rename happens only when both succeeded.
  if (rc == 0) rc = closed;
  if (rc == 0 && ::rename(atomic.temporary.c_str(), atomic.target.c_str()) != 0) {
    rc = from_errno(errno);
  }
  if (rc != 0) {
    ::unlink(atomic.temporary.c_str());
    return rc;
  }
  // The folder is not synced: after a crash the name holds either the old
  // file or the complete new one, both whole.
  atomic.temporary.clear();
  return kFileOk;
}

// After a successful commit the File is closed and temporary is empty, so a call then does
// nothing.
void abandon_atomic(AtomicFile& atomic) {
  close_file(atomic.file);
  if (!atomic.temporary.empty()) ::unlink(atomic.temporary.c_str());
  atomic.temporary.clear();
}

int write_file_atomically(std::string_view name, const void* data, std::size_t size) {
  AtomicFile atomic;
  int rc = begin_atomic(name, atomic);
  if (rc != 0) return rc;
  rc = write_atomic(atomic, data, size);
  if (rc != 0) {
    abandon_atomic(atomic);
    return rc;
  }
  // No abandon is needed after this, because commit_atomic removes the temporary file itself when
  // it fails.
  return commit_atomic(atomic);
}

int free_disk_space(std::string_view folder, std::uint64_t* bytes) {
  std::string native = ".";
  if (!folder.empty()) {
    int rc = resolve_existing(folder, native);
    if (rc != 0) return rc;
  }
  struct statvfs vfs;
  // The result counts the blocks open to ordinary users, not those reserved for the system, in
  // units of f_frsize: 1000 blocks of 4096 bytes give 4096000.
  if (::statvfs(native.c_str(), &vfs) != 0) return from_errno(errno);
  *bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return kFileOk;
}

int current_folder(std::string& folder) {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return from_errno(errno);
  folder.assign(buffer);
  // "/home/a" becomes "\home\a", which native_path turns back into the host's form.
  std::replace(folder.begin(), folder.end(), '/', '\\');
  return kFileOk;
}

char current_drive() { return 'C'; }

bool wildcard_match(std::string_view pattern, std::string_view name) {
  // Handled apart because the general match would demand a dot, and names such as "README" have
  // none.
  if (pattern == "*.*") return true;
  // Iterative match with one backtrack point for the last "*".
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  // For "a*b" against "axbb", "a" matches and the star first takes nothing. "x" is not "b", so the
  // star takes it; the first "b" then matches but leaves a "b" over, so the star takes that one
  // too and the last "b" ends the match. Going back to the latest star is enough, since an earlier
  // one could gain nothing by taking more.
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern characters still left over need a character each, so "a?" does not match "a".
  return p == pattern.size();
}

int list_folder(std::string_view pattern, std::vector<FolderEntry>& entries) {
  entries.clear();
  std::string plain = native_path(pattern);
  std::string folder_part, mask;
  std::size_t slash = plain.rfind('/');
  if (slash == std::string::npos) {
    mask = plain;
  } else {
    // "docs\*.txt" splits into the folder "docs/" and the mask "*.txt". "docs\" leaves an empty
    // mask, which lists everything in the folder.
    folder_part = plain.substr(0, slash + 1);
    mask = plain.substr(slash + 1);
  }
  if (mask.empty()) mask.assign(1, '*');
  std::string folder = ".";
  if (!folder_part.empty()) {
    if (folder_part == "/") {
      folder.assign(1, '/');
    } else {
      int rc = resolve_existing(folder_part.substr(0, folder_part.size() - 1), folder);
      if (rc != 0) return kPathNotFound;
    }
  }
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return from_errno(errno);
  while (struct dirent* entry = ::readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!wildcard_match(mask, name)) continue;
    FolderEntry item;
    item.name.assign(name);
    struct stat st;
    // An entry whose stat fails, such as a link without a target, is still listed, with size 0 and
    // time 0.
    if (::stat(join(folder, name).c_str(), &st) == 0) {
      item.size = static_cast<std::uint64_t>(st.st_size);
      item.is_folder = S_ISDIR(st.st_mode);
      item.modified = st.st_mtime;
    }
    entries.push_back(std::move(item));
  }
  ::closedir(dir);
  // readdir promises no order. Names are compared by bytes, so "Z.TXT" comes before "a.txt".
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return kFileOk;
}

}  // namespace platform
