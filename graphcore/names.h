// File names as the utilities' users write them: upper-cased, with a
// default extension, and the old device names.
#pragma once

#include <span>
#include <vector>
#include <string>
#include <string_view>

namespace graphcore {

// Device numbers of the dot-matrix utility's device list, in its order.
inline constexpr int kDevicePrn = 1;
inline constexpr int kDeviceAux = 2;
inline constexpr int kDeviceCom1 = 3;
inline constexpr int kDeviceCom2 = 4;
inline constexpr int kDeviceLpt1 = 5;
inline constexpr int kDeviceLpt2 = 6;

// The dot-matrix utility's device names; number = index + 1. Order matters.
inline constexpr std::string_view kPrinterDevices[] = {"PRN", "AUX", "COM1", "COM2", "LPT1", "LPT2"};
// The plotter utility's device names; number = index + 1. Order matters.
inline constexpr std::string_view kPlotterDevices[] = {"PRN", "LPT1", "LPT2", "COM1", "COM2", "CON"};

// Normalises name in place:
//   -1  the name is empty;
//   1-n a device of the list (the name becomes e.g. "LPT2:");
//   0   a file name: upper-cased, and when the part after the last "\" (or
//       "/") has no dot, "." and the default extension (upper-cased) are
//       appended; a name ending in ":" is left as it is (a drive).
int normalize_name(std::string& name, std::string_view default_extension,
                   std::span<const std::string_view> devices = kPrinterDevices);

// The file name part after the last "\", "/" or drive colon, without its
// extension ("C:\GRAPHS\SALES.GPH" -> "SALES").
std::string base_name(std::string_view name);

// Where a device file is looked for after the current folder and PATH.
enum class LastFolder {
  home,        // the program's home folder (the installed data)
  korexloc,    // the folder named by KOREXLOC when set, else the home folder
};

// Searches for a file that can be opened for reading: the name made
// absolute against the current folder, then each PATH folder with the name
// as given, then the last folder. Returns 1 with name replaced by the path
// found, or 0 with name unchanged.
int find_device_file(std::string& name, LastFolder last = LastFolder::home);

// The same search made twice: first for the exact name in every place (a
// few look-ups), then as above, where a name in another case is found by
// listing each folder. The usual installed file costs no listing.
int find_device_file_exact_first(std::string& name, LastFolder last = LastFolder::home);

// The folders of a PATH value: entries end at ";" or a blank (leading
// blanks skipped). On this system ":" also separates, except as the drive
// colon of an entry such as "C:\BIN".
void split_search_path(std::string_view path, std::vector<std::string>& folders);

}  // namespace graphcore
