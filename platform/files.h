// File services: handles, names, listings and atomic replacement.
//
// Names follow the conventions of the programs' users: "\" and "/" both
// separate components, a drive prefix such as "C:" names the one file
// system, and an existing file is found case-insensitively when its exact
// name does not exist (the utilities upper-case names). New files keep the
// name as given after normalisation.
//
// Every function returns 0 on success or one of the error codes below; no
// function throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Error codes (never renumbered; the values follow the old system's error
// numbers so that messages keyed on them stay meaningful).
inline constexpr int kFileOk = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kOutOfMemory = 8;
inline constexpr int kInvalidName = 15;
inline constexpr int kWriteFault = 29;
inline constexpr int kReadFault = 30;
inline constexpr int kGeneralFailure = 31;
inline constexpr int kDiskFull = 39;
inline constexpr int kFileExists = 80;

// An open file, device or stream. Copyable as a plain value; exactly one copy
// must be closed. A default File is closed.
struct File {
  int fd = -1;
  int child = -1;      // process id of a print-queue helper fed through fd
  bool owned = true;   // false for the standard streams: close leaves them open
  bool is_open() const { return fd >= 0; }
};

enum class SeekFrom { start, current, end };

// Name conversion. native_path turns a user's name into the name used with
// the host: separators become "/", a leading drive prefix is dropped. It
// does not look at the disk.
std::string native_path(std::string_view name);

// The native name of an existing file or folder: the exact name when it
// exists, else each component matched case-insensitively (the first match
// in byte order of the folder's names). Returns kFileNotFound or
// kPathNotFound when nothing matches.
int resolve_existing(std::string_view name, std::string& native);

// The native name to create a new file under: the folders resolved as
// existing (case-insensitively), the last component kept as given.
int resolve_new(std::string_view name, std::string& native);

// Opening. open_read finds the file case-insensitively; create_file creates
// or truncates (an existing file of the same name in another case is the
// file replaced); open_append creates when missing and writes at the end.
int open_read(std::string_view name, File& file);
int create_file(std::string_view name, File& file);
int open_append(std::string_view name, File& file);
int open_read_write(std::string_view name, File& file);

// The standard streams as unowned handles.
File standard_input();
File standard_output();
File standard_error();

// Reads up to size bytes; *got is 0 at the end of the file.
int read_file(File& file, void* buffer, std::size_t size, std::size_t* got);
// Reads up to size bytes at `offset` of a regular file without moving its
// position (several threads may read one file at once); *got is short only
// at the end of the file. Files that cannot seek answer kReadFault.
int read_file_at(const File& file, std::int64_t offset, void* buffer, std::size_t size, std::size_t* got);
// Writes all bytes unless an error stops it; *written says how many went.
int write_file(File& file, const void* data, std::size_t size, std::size_t* written);
int write_text(File& file, std::string_view text);
// Reads the rest of an open file into bytes (replacing them), at most
// `limit` bytes; *truncated says whether more followed.
int read_rest(File& file, std::vector<std::uint8_t>& bytes, std::size_t limit, bool* truncated);
int seek_file(File& file, std::int64_t offset, SeekFrom from, std::int64_t* position);
int tell_file(File& file, std::int64_t* position);
int file_size(File& file, std::int64_t* size);
// Pushes written data to the disk.
int sync_file(File& file);
// Closes the handle (and waits for a print-queue helper); the File becomes
// closed. Closing a closed File does nothing and returns 0.
int close_file(File& file);

// Whole-file operations on names.
bool file_exists(std::string_view name);
// A file of exactly this name (no other case) that can be read.
bool exact_file_exists(std::string_view name);
bool folder_exists(std::string_view name);
// True when the existing file may be written (its permissions allow it).
bool file_writable(std::string_view name);
int delete_file(std::string_view name);
int rename_file(std::string_view from, std::string_view to);

// Writes data to a temporary file in the target's folder, pushes it to the
// disk and renames it over the target, so that the target is either the old
// file or the complete new one. The temporary file is removed on failure.
int write_file_atomically(std::string_view name, const void* data, std::size_t size);

// The streaming form of the same: begin, write any number of times, then
// commit (which renames) or abandon (which removes the temporary file).
struct AtomicFile {
  File file;
  std::string temporary;  // native name of the temporary file
  std::string target;     // native name of the file being replaced
  std::int64_t written = 0;  // bytes written so far
  std::int64_t started = 0;  // bytes whose way to the disk has been started
};
int begin_atomic(std::string_view name, AtomicFile& atomic);
int write_atomic(AtomicFile& atomic, const void* data, std::size_t size);
int commit_atomic(AtomicFile& atomic);
void abandon_atomic(AtomicFile& atomic);

// Free bytes on the file system holding the folder (the current folder when
// the name is empty).
int free_disk_space(std::string_view folder, std::uint64_t* bytes);

// The current folder in the users' form: "\" separators, no drive.
int current_folder(std::string& folder);
char current_drive();  // always 'C'

// Directory listing with wildcards: "*" matches any run of characters and
// "?" any one character, case-insensitively; "*.*" matches every name. The
// pattern's folder part names the folder (the current one when absent). Hidden
// entries "." and ".." are never listed. Entries come sorted by name.
struct FolderEntry {
  std::string name;
  std::uint64_t size = 0;
  bool is_folder = false;
  std::int64_t modified = 0;  // seconds since 1970
};
bool wildcard_match(std::string_view pattern, std::string_view name);
int list_folder(std::string_view pattern, std::vector<FolderEntry>& entries);

}  // namespace platform
