// The old system's character devices, mapped onto this machine:
//   PRN, LPT1, LPT2  -> the raw print queue ("lp -o raw"), or the device
//                       node named by KOREX_PRN / KOREX_LPT1 / KOREX_LPT2;
//   AUX, COM1, COM2  -> serial device nodes (/dev/ttyS0, /dev/ttyS1), or the
//                       node named by KOREX_AUX / KOREX_COM1 / KOREX_COM2;
//   CON              -> the terminal: standard output (input: standard input);
//   NUL              -> nothing (/dev/null).
// A variable set to a path sends the bytes there, which is how tests capture
// what would have gone to a printer.
#pragma once

#include <string_view>

#include "platform/files.h"

namespace platform {

enum class Device { none, prn, aux, com1, com2, lpt1, lpt2, con, nul };

// The device a bare name stands for, ignoring case and one trailing ":";
// Device::none for anything else (a name with a folder part is a file).
Device device_from_name(std::string_view name);
const char* device_name(Device device);  // "PRN", ... ; "" for none

// Opens the device for writing. The print queue is a helper process fed
// through a pipe; close_file waits for it and reports its failure.
int open_device_for_writing(Device device, File& file);
// Opens the device for reading (CON is standard input; printers cannot be
// read and give kAccessDenied).
int open_device_for_reading(Device device, File& file);

}  // namespace platform
