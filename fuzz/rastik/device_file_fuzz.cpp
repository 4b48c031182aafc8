// Any bytes as a printer device file: read it, and when it is accepted,
// select its layouts, list them, check their scaling and form the line
// heads and copy requests its formats describe.
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphcore/byte_reader.h"
#include "graphcore/text_sink.h"
#include "rastik/band_encoder.h"
#include "rastik/device_config.h"
#include "rastik/layout_images.h"
#include "rastik/output_writer.h"
#include "rastik/printer_job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text += '\x1a';
  graphcore::ByteReader reader;
  if (graphcore::attach_text(reader, text, "device") != 0) return 0;
  graphcore::NullSink console;
  rastik::DeviceConfig config;
  int table_kb = size > 0 ? 1 + data[0] % 32 : 2;
  if (rastik::read_device_file(reader, table_kb, config, console) != 0) return 0;
  rastik::print_device_map(config, "FUZZ.DOT", console);
  for (size_t i = 0; i < config.layouts.size(); ++i) {
    rastik::Request request;
    if (rastik::check_layout_scaling(config, int(i), {request}, console) != 0) continue;
    rastik::ImageSequence seq{&config, int(i)};
    rastik::SelectedImage image;
    rastik::select_image(seq, request, image);
    request.has_id = true;
    while (rastik::select_image(seq, request, image) == 0) {
    }
    rastik::PrinterControl control = rastik::printer_control(config, config.layouts[i]);
    rastik::OutputWriter out;
    out.attach_memory(64);
    rastik::BandEncoder encoder(control, out);
    encoder.line_head(1234);
    encoder.data_byte(0x1b);
    encoder.line_end();
    platform::File none;
    rastik::start_job(control, none, 3, out);
    rastik::finish_job(control, 3, out);
  }
  return 0;
}
