/*
 * Resolves where the printer bytes go and sends the sequences that open and close a job. The two
 * open functions turn an option or layout entry into an open file or device, and printer_control()
 * gathers the layout's sequences once. start_job() and finish_job() then write them through the
 * same OutputWriter, one before and one after the page data, and must be given the same copies
 * value so that the copy request is undone.
 */
#include "rastik/printer_job.h"

#include "graphcore/names.h"
#include "platform/devices.h"
#include "rastik/count_format.h"

namespace rastik {

namespace {

constexpr size_t kLongestOutputName = 63;

platform::Device port_of(int device) {
  switch (device) {
    case graphcore::kDevicePrn: return platform::Device::prn;
    case graphcore::kDeviceAux: return platform::Device::aux;
    case graphcore::kDeviceCom1: return platform::Device::com1;
    case graphcore::kDeviceCom2: return platform::Device::com2;
    case graphcore::kDeviceLpt1: return platform::Device::lpt1;
    case graphcore::kDeviceLpt2: return platform::Device::lpt2;
    default: return platform::Device::none;
  }
}

// Copied by length, so zero bytes inside a printer sequence survive. *present tells a row that
// exists but is empty from one the layout lacks.
std::string sequence(const DeviceConfig& c, const Layout& l, int row, bool* present = nullptr) {
  const Value* v = layout_value(c, l, row);
  if (present) *present = v != nullptr;
  std::span<const uint8_t> b = value_bytes(v);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

std::string copies_text(const PrinterControl& control, int copies) {
  return format_count(reinterpret_cast<const uint8_t*>(control.setcopies.data()),
                      control.setcopies.size(), copies, 255);
}

}  // namespace

int open_output(const DeviceConfig& config, const Layout& layout, const std::string* option,
                const std::string& first_file, int buffer_kb, OutputWriter& out,
                std::string* shown) {
  const Value* list = layout_value(config, layout, kOutput);
  // An option given as an empty string still overrides the layout and leads to standard output.
  std::string name = option ? *option : value_name(list, 0);
  if (name == "=") name = graphcore::base_name(first_file);
  if (name.empty()) name = "stdout";
  const size_t buffer = size_t(buffer_kb) * 1024;
  // Compared exactly and before the name is cut or normalized, so standard output never gets an
  // extension.
  if (name == "stdout") {
    *shown = name;
    out.attach(platform::standard_output(), Destination::standard_output, buffer);
    return 0;
  }
  if (name.size() > kLongestOutputName) name.resize(kLongestOutputName);
  std::string extension = value_name(list, 1);
  if (extension.empty()) extension = "PRN";
  // A negative result is a failure, 0 an ordinary file and a positive one a device number for
  // port_of(). The name is handed to *shown before the result is tested, so a failed open can be
  // reported by name.
  int device = graphcore::normalize_name(name, extension);
  *shown = name;
  if (device < 0) return kOutputOpenCode;
  platform::File file;
  if (device > 0) {
    if (platform::open_device_for_writing(port_of(device), file) != 0) return kOutputOpenCode;
    out.attach(file, Destination::port, buffer);
    return 0;
  }
  if (platform::create_file(name, file) != 0) return kOutputOpenCode;
  out.attach(file, Destination::file, buffer);
  return 0;
}

int open_inject(const DeviceConfig& config, const Layout& layout, const std::string* option,
                platform::File& file, std::string* name) {
  const Value* list = layout_value(config, layout, kInject);
  *name = option ? *option : value_name(list, 0);
  // No name means no inject file; an empty option thus switches off the layout's own.
  if (name->empty()) return 0;
  std::string extension = value_name(list, 1);
  if (extension.empty()) extension = "INJ";
  int device = graphcore::normalize_name(*name, extension);
  // Devices are refused along with bad names: injected bytes come only from a file.
  if (device != 0) return kInjectOpenCode;
  if (platform::open_read(*name, file) != 0) return kInjectOpenCode;
  return 0;
}

PrinterControl printer_control(const DeviceConfig& c, const Layout& l) {
  PrinterControl p;
  p.initialize = sequence(c, l, kInitialize);
  p.reset = sequence(c, l, kReset);
  p.prefix = sequence(c, l, kPrefix);
  p.postfix = sequence(c, l, kPostfix);
  p.lprefix = sequence(c, l, kLprefix);
  p.lpostfix = sequence(c, l, kLpostfix);
  p.eject = sequence(c, l, kEject);
  p.auxinit = sequence(c, l, kAuxinit);
  p.setcopies = sequence(c, l, kSetcopies, &p.has_setcopies);
  p.dupesc = sequence(c, l, kDupesc, &p.has_dupesc);
  std::span<const uint8_t> scheme = value_bytes(layout_value(c, l, kScheme));
  // At most ten bytes are taken; a shorter scheme leaves the rest at their defaults.
  for (size_t i = 0; i < 10 && i < scheme.size(); ++i) p.scheme[i] = scheme[i];
  return p;
}

void start_job(const PrinterControl& control, platform::File& inject, int copies,
               OutputWriter& out) {
  out.emit(control.initialize);
  if (inject.is_open()) {
    uint8_t piece[255];
    // Stops at the first writer failure; a read error ends the copy just as the end of the file
    // does.
    while (out.failure() == 0) {
      size_t got = 0;
      if (platform::read_file(inject, piece, sizeof piece, &got) != 0 || got == 0) break;
      out.emit(piece, got);
    }
  }
  out.emit(control.auxinit);
  if (copies > 1 && control.has_setcopies) out.emit(copies_text(control, copies));
}

int finish_job(const PrinterControl& control, int copies, OutputWriter& out) {
  out.emit(control.reset);
  out.emit(control.eject);
  // Same condition as in start_job(), so the count goes back to 1 only if it was raised. The flush
  // comes last to push out these bytes too, and its result is the job's.
  if (copies > 1 && control.has_setcopies) out.emit(copies_text(control, 1));
  return out.flush();
}

}  // namespace rastik
