// Any bytes as a graph file, plotted through one of a set of plotter
// descriptions chosen by the first byte (every device kind, hardware or
// drawn circles, text and fills, mirrored or swapped axes, resizing).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "graphcore/byte_reader.h"
#include "graphcore/graph_reader.h"
#include "vectik/byte_source.h"
#include "vectik/description.h"
#include "vectik/output_writer.h"
#include "vectik/plot_driver.h"
#include "vectik/plotter.h"

namespace {

class NullSink final : public vectik::OutputSink {
 public:
  int write(const char*, std::size_t) override { return 0; }
};

// Builds a description from five bits of choice: the low three pick the device and the next two
// the orientation. Choice 10 gives device "2 6 0" and orientation "0 1"; choices 32 apart give the
// same text.
std::string description(int choice) {
  static const char* const kDevices[] = {"1 6 0", "1 6 6", "2 6 0", "2 6 1", "3 6 6", "4 6 0",
                                         "5 6 0", "3 6 2"};
  static const char* const kOrientations[] = {"1 0", "0 1", "0 3", "1 2"};
  std::string text =
      "VECTIK2.0\r\nFuzz\r\n=\r\nOUT\r\n'I;'\r\n'E%d;'\r\n'%c%d,%d;'\r\n'C%d,%d,%d,%d;'\r\n"
      "'R%d,%d;'\r\n'W%d,%d,%d;'\r\n'L%s;'\r\n'U;'\r\n'D;'\r\n'P' 'u' 'd'\r\n'T%d;'\r\n"
      "''\r\n'X;'\r\n'G;'\r\n'A;'\r\n100 100\r\n7000 10000\r\n40 80\r\n0 0\r\n"
      "6000 9000\r\n0 0\r\n";
  text += kOrientations[(choice >> 3) & 3];
  text += "\r\n0 0\r\n0\r\n'F%d,%d,%d,%d,%d;'\r\n'S1;'\r\n'S2;'\r\n'S3;'\r\n0 0 0 0\r\n"
          "4096 12288 0 8192\r\n1234567899\r\n3\r\n40 1\r\n";
  text += kDevices[choice & 7];
  text += "\r\n";
  // Kinds 1, 3 and 5 take one number in the pen select field.
  int kind = kDevices[choice & 7][0] - '0';
  // Each count passed to replace is the exact length of the template searched for (11, 10 and 15).
  // Change a template above and its search string and count must follow, since replace throws when
  // the search finds nothing.
  if (kind == 1 || kind == 3 || kind == 5) {
    std::size_t at = text.find("'P' 'u' 'd'");
    text.replace(at, 11, "'P%d;'");
    at = text.find("'%c%d,%d;'");
    text.replace(at, 10, "'M%d,%d;'");
    at = text.find("'C%d,%d,%d,%d;'");
    text.replace(at, 15, kind == 1 ? "'C%d;'" : "'C%d,%d,%d;'");
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  int choice = data[0];
  int settings_byte = data[1];
  std::string text = description(choice);
  vectik::MemorySource source(text);
  vectik::Description d;
  // The description comes from the fixed tables above, not from the input bytes, so a rejection
  // means the tables and the reader disagree.
  if (vectik::read_description(source, d) != 0) __builtin_trap();

  NullSink sink;
  vectik::OutputWriter out(sink);
  vectik::Plotter plotter(d, out);
  vectik::PlotSettings settings;
  // Each low bit switches one setting by itself: a byte of 5 gives 37 percent vertically and 300
  // percent text, with the horizontal scale left at 100.
  settings.vertical_percent = (settings_byte & 1) ? 37 : 100;
  settings.horizontal_percent = (settings_byte & 2) ? 250 : 100;
  settings.text_percent = (settings_byte & 4) ? 300 : 100;
  settings.dot_size = (settings_byte & 8) ? -1 : 0;
  settings.debug_border = (settings_byte & 16) != 0;
  vectik::PlotDriver driver(d, plotter, settings);
  if (settings_byte & 32) driver.logo();

  graphcore::ByteReader reader;
  std::string_view graph(reinterpret_cast<const char*>(data + 2), size - 2);
  if (graphcore::attach_text(reader, graph, "input", graphcore::EndStyle::plain) != 0) return 0;
  graphcore::GraphReadOptions options;
  // The top two bits choose the header handling: 0 reads it, 1 takes words least significant byte
  // first, 2 and 3 most significant first.
  options.header_choice = (settings_byte >> 6) & 3;
  // A text length is one byte, so a limit of 256 keeps even the longest text of 255 bytes uncut.
  options.text_limit = 256;
  driver.begin_graph();
  // The pen is put away and the output flushed even after a malformed graph.
  graphcore::read_graph(reader, driver, options);
  plotter.put_away();
  out.flush();
  return 0;
}
