// Where the printer bytes go and the sequences that frame a job.
#pragma once

#include <string>

#include "graphcore/text_sink.h"
#include "platform/files.h"
#include "rastik/band_encoder.h"
#include "rastik/device_config.h"
#include "rastik/output_writer.h"

namespace rastik {

inline constexpr int kOutputOpenCode = 33;
inline constexpr int kInjectOpenCode = 35;

// The output name of the run: the option's, else the layout's first output
// name; "=" stands for the first input file's base name; empty is "stdout".
// Opens it (standard output, a printer or serial port, or a new file named
// with the layout's output extension). Returns 0, kOutputOpenCode or
// graphcore::kNoBufferCode; *shown is the name as printed.
int open_output(const DeviceConfig& config, const Layout& layout, const std::string* option,
                const std::string& first_file, int buffer_kb, OutputWriter& out,
                std::string* shown);

// Opens the inject file of the option or the layout, if any. Returns 0 (file
// left closed when there is none) or kInjectOpenCode with *name set.
int open_inject(const DeviceConfig& config, const Layout& layout, const std::string* option,
                platform::File& file, std::string* name);

// The layout's sequences and scheme, gathered for the encoder.
PrinterControl printer_control(const DeviceConfig& config, const Layout& layout);

// Start of the job after "Printing to": initialize, the inject file, auxinit,
// and the copy request.
void start_job(const PrinterControl& control, platform::File& inject, int copies,
               OutputWriter& out);
// End of the job: reset, eject, the copy request set back to 1, flush.
int finish_job(const PrinterControl& control, int copies, OutputWriter& out);

}  // namespace rastik
