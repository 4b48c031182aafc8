/*
 * Carries one plot from the command line to an exit status. The description, the graph and the
 * output are opened in that order, because the output's name can come from either of the first
 * two. Messages wait in a buffer until the output is known, then go to the console or, if the plot
 * occupies that, to the error sink. The graph reader then drives a PlotDriver, which works through
 * a Plotter and an OutputWriter into the output file. Destructors close the files and restore the
 * break handlers on each return.
 */
#include "vectik/run.h"

#include <cstdio>

#include "graphcore/break_state.h"
#include "graphcore/byte_reader.h"
#include "graphcore/graph_reader.h"
#include "graphcore/names.h"
#include "platform/devices.h"
#include "platform/files.h"
#include "vectik/description.h"
#include "vectik/options.h"
#include "vectik/output_writer.h"
#include "vectik/plot_driver.h"
#include "vectik/plotter.h"

namespace vectik {
namespace {

using graphcore::print;
using graphcore::TextSink;

// Exit codes of the run.
constexpr int kUsageCode = 1;
constexpr int kBadNameCode = 44;
constexpr int kOpenCode = 45;
constexpr int kPrematureCode = 99;
constexpr int kWriteErrorCode = 199;
// Does not fit the eight bits that are passed on: 921 arrives as 921 - 768 = 153, and
// kNoBufferCode, 299, as 43.
constexpr int kNotInFormatCode = 921;
constexpr int kNoBufferCode = 299;

constexpr std::size_t kReaderBuffer = 128;
// Longer names are refused rather than cut, which would name another file.
constexpr std::size_t kNameLimit = 255;

// Reads through the shared buffered reader in its plain style.
class ReaderSource final : public ByteSource {
 public:
  explicit ReaderSource(graphcore::ByteReader& reader) : reader_(reader) {}
  int next(unsigned char& byte) override {
    int b = graphcore::get_byte(reader_);
    if (b < 0) return 1;
    byte = static_cast<unsigned char>(b);
    return 0;
  }
  bool holds_carriage_return() override { return graphcore::holds_carriage_return(reader_); }

 private:
  graphcore::ByteReader& reader_;
};

// Everything a run opens, closed on every way out.
struct RunFiles {
  platform::File description;
  platform::File graph;
  platform::File output;
  platform::File inject;
  ~RunFiles() {
    platform::close_file(inject);
    platform::close_file(description);
    platform::close_file(graph);
    platform::close_file(output);
  }
};

struct BreakGuard {
  ~BreakGuard() { graphcore::restore_break_handlers(); }
};

// Folds only a to lower case, so b must be written in lower case: "StdOut" matches "stdout" but
// could not match "STDOUT". Both strings must end together, so a mere prefix fails.
bool same_text_ignoring_case(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != 0; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && b[i] == 0;
}

// Finds a file along the description search list and opens it for reading.
// kind is "device" or "inject" for the messages.
int open_searched(std::string name, const char* extension, const char* kind,
                  platform::File& file, TextSink& console) {
  std::string shown = name;
  int device = graphcore::normalize_name(name, extension, graphcore::kPlotterDevices);
  // Any non-zero result is refused, so a device cannot serve as a description or inject file;
  // open_output, by contrast, accepts the positive results.
  if (device != 0 || shown.size() > kNameLimit) {
    print(console, "\nBad filename for %s file: %s\n", kind, shown.c_str());
    return kBadNameCode;
  }
  graphcore::find_device_file(name, graphcore::LastFolder::korexloc);
  if (platform::open_read(name, file) != 0) {
    print(console, "\nUnable to open %s file: %s\n", kind, name.c_str());
    return kOpenCode;
  }
  return 0;
}

// Copies a file's bytes to the output unchanged.
int copy_file(std::string name, OutputWriter& out, TextSink& console) {
  platform::File file;
  int rc = open_searched(std::move(name), "PLF", "inject", file, console);
  if (rc != 0) return rc;
  char buffer[512];
  for (;;) {
    std::size_t got = 0;
    if (platform::read_file(file, buffer, sizeof buffer, &got) != 0 || got == 0) break;
    out.put(std::string_view(buffer, got));
  }
  platform::close_file(file);
  return 0;
}

int open_output(std::string name, const Description& d, const std::string& graph_name,
                platform::File& file, std::string& shown, bool& to_console, TextSink& console) {
  if (name.empty()) name = d.text(kOutputName);
  // Tested after the fallback above, so "=" works both as an option and as the description's
  // output name.
  if (name == "=") name = graphcore::base_name(graph_name);
  to_console = false;
  // Returns before the name is normalized, with to_console set so that go sends the messages to
  // errors_.
  if (same_text_ignoring_case(name, "stdout")) {
    file = platform::standard_output();
    shown = name;
    to_console = true;
    return 0;
  }
  std::string given = name;
  int device = graphcore::normalize_name(name, d.text(kOutputExtension), graphcore::kPlotterDevices);
  shown = name;
  if (device < 0 || given.size() > kNameLimit) {
    print(console, "\nBad filename for %s file: %s\n", "output", given.c_str());
    return kBadNameCode;
  }
  int rc = 0;
  if (device > 0) {
    // The device name loses its final character before the lookup. Choosing con sets to_console,
    // since plot and messages would otherwise share the screen.
    std::string bare = name.substr(0, name.size() - 1);
    platform::Device which = platform::device_from_name(bare);
    to_console = which == platform::Device::con;
    rc = platform::open_device_for_writing(which, file);
  } else {
    // Writing over the graph being read would destroy it before it is plotted.
    std::string out_native, in_native;
    // Comparing resolved names catches two spellings of one file. A name that does not resolve,
    // such as an output not created yet, goes on to create_file.
    if (platform::resolve_existing(name, out_native) == 0 &&
        platform::resolve_existing(graph_name, in_native) == 0 && out_native == in_native) {
      rc = platform::kAccessDenied;
    } else {
      rc = platform::create_file(name, file);
    }
  }
  if (rc != 0) {
    print(console, "\nUnable to open %s file: %s\n", "output", name.c_str());
    return kOpenCode;
  }
  return 0;
}

void print_notes(const PlotDriver& driver, TextSink& console) {
  bool aspect = driver.aspect_changed();
  bool clipped = driver.clipped();
  if (!aspect && !clipped) return;
  print(console, "\nNOTE%s:\n", aspect && clipped ? "S" : "");
  if (aspect) console.write("      Image not true Korex aspect.\n");
  if (clipped) console.write("      Part of image was clipped.\n");
  console.write("\n");
}

// The end of the plot: the pen put away, the end-of-plot and eject strings.
void finish(Plotter& plotter, const Description& d, int copies, OutputWriter& out) {
  plotter.put_away();
  // Kinds 2 and 5 take the copy count inside their end-of-plot command; the other kinds get the
  // string as it stands.
  if (d.kind() == 2 || d.kind() == 5) plotter.send_template(kEndPlot, {copies});
  else plotter.send(d.text(kEndPlot));
  plotter.send(d.text(kPageEject));
  // Comes last so that the caller's out.failed() test also covers the closing bytes.
  out.flush();
}

class Run {
 public:
  Run(const std::vector<std::string>& arguments, TextSink& console, TextSink& errors)
      : arguments_(arguments), console_(&pending_), screen_(console), errors_(errors) {}
  int go();
  // Messages held back until the output is known go to the screen.
  void release(TextSink& target);

 private:
  int plot();

  const std::vector<std::string>& arguments_;
  // Until the output is open the messages are held here: when the plot goes
  // to standard output they must not be mixed into it.
  graphcore::StringSink pending_;
  // Doubles as a flag: while it points at pending_, no target has been chosen yet.
  TextSink* console_;
  TextSink& screen_;
  TextSink& errors_;
  Options options_;
  Description description_;
  RunFiles files_;
  std::string graph_name_;
  std::string output_shown_;
};

int Run::go() {
  // Stays bound to pending_ even after release, so code below that call must write through
  // console_. Text added here later would never be shown, since a second release does nothing.
  TextSink& console = pending_;
  console.write("\nKorex Plotter Display Utility\n");
  print(console, "Version %s -- draws Korex graph files on pen plotters\n", kVersion);
  int rc = parse_arguments(arguments_, options_, console);
  if (rc != 0) return rc;
  if (options_.files.size() != 1) {
    console.write("\nSyntax is:\n\n    ");
    console.write("vectik infile [/options]\n\n");
    return kUsageCode;
  }

  std::string device_name = options_.device_name.empty() ? "DEFAULT" : options_.device_name;
  // Installed only once the arguments are accepted; the guard follows at once so that every return
  // below restores the handlers.
  graphcore::install_break_handlers();
  BreakGuard guard;
  rc = open_searched(device_name, "PEN", "device", files_.description, console);
  if (rc != 0) return rc;
  {
    graphcore::ByteReader reader;
    if (graphcore::attach_file(reader, files_.description, "device", kReaderBuffer,
                               graphcore::EndStyle::plain) != 0) {
      console.write("\nNo I/O buffer!\n");
      return kNoBufferCode;
    }
    ReaderSource source(reader);
    rc = read_description(source, description_);
    platform::close_file(files_.description);
    if (rc == kDescriptionInvalid) {
      console.write("Device file is invalid or obsolete\n");
      return rc;
    }
    if (rc == kDescriptionTruncated) {
      console.write("\nPremature end of input file!\n");
      return kPrematureCode;
    }
  }

  graph_name_ = options_.files[0];
  std::string shown = graph_name_;
  // The length is tested first, on the name as typed. graph_name_ is then normalized in place, and
  // open_output uses that form for "=" and for its overwrite test.
  if (graph_name_.size() > kNameLimit ||
      graphcore::normalize_name(graph_name_, "GPH", graphcore::kPlotterDevices) != 0) {
    print(console, "\nBad filename for %s file: %s\n", "input", shown.c_str());
    return kBadNameCode;
  }
  if (platform::open_read(graph_name_, files_.graph) != 0) {
    print(console, "\nUnable to open %s file: %s\n", "input", graph_name_.c_str());
    return kOpenCode;
  }

  bool to_console = false;
  // The graph is already open here, so a mistyped graph name cannot leave a new or emptied output
  // file behind.
  rc = open_output(options_.output_name, description_, graph_name_, files_.output, output_shown_,
                   to_console, console);
  if (rc != 0) return rc;
  // The plot owns standard output; messages step aside to standard error.
  release(to_console ? errors_ : screen_);

  if (graphcore::cancel_requested()) {
    console_->write("Plot canceled at your request\n");
    return graphcore::kCanceledCode;
  }
  return plot();
}

// The first call settles the target and hands over the held text; later calls return at once.
void Run::release(TextSink& target) {
  if (console_ != &pending_) return;
  target.write(pending_.text());
  pending_.clear();
  console_ = &target;
}

int Run::plot() {
  TextSink& console = *console_;
  // Changes description_ in place, so it must precede the sends below; d and plotter refer to that
  // same object and see the result.
  int rc = apply_to_description(options_, description_, console);
  if (rc != 0) return rc;

  FileSink sink(files_.output);
  OutputWriter out(sink);
  Plotter plotter(description_, out);
  const Description& d = description_;

  // Injected bytes go out ahead of everything else, including the leading eject and the init
  // string.
  if (!options_.inject_name.empty()) {
    rc = copy_file(options_.inject_name, out, console);
    if (rc != 0) return rc;
  }
  if (options_.eject_before) plotter.send(d.text(kPageEject));
  // Clearing follows the send above, so a leading eject still goes out, while the later one in
  // finish sends an empty string.
  if (options_.no_eject) description_.strings[kPageEject].clear();

  print(console, "(%s)\n", d.text(kDescriptionText).c_str());

  if (d.init_is_include) {
    rc = copy_file(d.include_name, out, console);
    if (rc != 0) return rc;
  } else {
    plotter.send(d.text(kInit));
  }
  if (options_.xtra) plotter.send(d.text(kXtra));

  PlotSettings settings;
  settings.vertical_percent = options_.vertical_percent != 0 ? options_.vertical_percent : 100;
  settings.horizontal_percent = options_.horizontal_percent != 0 ? options_.horizontal_percent : 100;
  settings.text_percent = options_.text_percent != 0 ? options_.text_percent : 100;
  settings.dot_size = d.dot_size;
  settings.debug_border = options_.debug;
  PlotDriver driver(d, plotter, settings);

  print(console, "\nPlotting to %s", output_shown_.c_str());
  // Equal percentages keep the aspect: 50 and 50 print " (50%)". Unequal ones, say 50 and 80,
  // print " (50/80 %)" and mark the driver, so that print_notes adds its aspect remark.
  if (settings.vertical_percent == settings.horizontal_percent) {
    if (settings.vertical_percent != 100) print(console, " (%d%%)", settings.vertical_percent);
  } else {
    print(console, " (%d/%d %%)", settings.vertical_percent, settings.horizontal_percent);
    driver.set_aspect_changed();
  }
  if (settings.text_percent != 100) print(console, " [text %d%%]", settings.text_percent);

  if (!options_.nologo) driver.logo();

  graphcore::ByteReader reader;
  if (graphcore::attach_file(reader, files_.graph, "input", kReaderBuffer,
                             graphcore::EndStyle::plain) != 0) {
    console.write("\nNo I/O buffer!\n");
    return kNoBufferCode;
  }
  graphcore::GraphReadOptions read_options;
  read_options.header_choice = options_.graph_format;
  read_options.text_limit = 256;
  driver.begin_graph();
  int result = graphcore::read_graph(reader, driver, read_options);
  console.write("\n");
  if (result == graphcore::kGraphPrematureEnd) {
    // This path skips finish, which otherwise flushes, so the bytes drawn so far are flushed here.
    out.flush();
    console.write("\nPremature end of input file!\n");
    return kPrematureCode;
  }
  int status = 0;
  if (result == graphcore::kGraphNotInFormat || result == graphcore::kGraphBadHeader) {
    console.write(graphcore::graph_format_message_short(result));
    // Kept rather than returned, so that the pen is still put away and the closing strings sent. A
    // write error, cancel or DOS error below takes precedence over it.
    status = kNotInFormatCode;
  }
  // Both conditions are read once, before finish, so the abort string and the exit code rest on
  // the same answers.
  bool canceled = graphcore::cancel_requested();
  bool dos_error = graphcore::dos_error_count() != 0;
  if (canceled || dos_error) plotter.send(d.text(kAbort));
  else print_notes(driver, console);
  finish(plotter, d, options_.copies, out);
  if (out.failed()) {
    console.write("\nError writing output file!\n");
    return kWriteErrorCode;
  }
  if (canceled) {
    console.write("Plot canceled at your request\n");
    return graphcore::kCanceledCode;
  }
  if (dos_error) {
    console.write("DOS input/output error\n");
    if (options_.debug) graphcore::report_dos_error_details(console);
    console.write("Plot canceled due to error.\n");
    return graphcore::kDeviceErrorCode;
  }
  return status;
}

}  // namespace

int run(const std::vector<std::string>& arguments, TextSink& console, TextSink& errors) {
  Run session(arguments, console, errors);
  int status = session.go();
  // Has an effect only when go returned before an output was open; otherwise the held messages
  // have already gone out.
  session.release(console);
  return status;
}

}  // namespace vectik
