/*
 * Runs one print command from its arguments to its exit code. run_rastik scans the options,
 * run_job reads the device file, sizes the page and opens the output, and print_job draws and
 * sends the page strip by strip. The page bitmap may hold only part of the page, so render_strip
 * goes through all the graph files again for each strip. The functions share one Run and pass
 * codes upward; end_run turns the final code into a message and releases what is open. Names and
 * sizes needed by those messages are therefore stored in Run before a failure is returned.
 */
#include "rastik/driver.h"

#include <algorithm>
#include <string>
#include <vector>

#include "graphcore/break_state.h"
#include "graphcore/byte_reader.h"
#include "graphcore/graph_reader.h"
#include "graphcore/names.h"
#include "graphcore/options.h"
#include "graphcore/timers.h"
#include "rastik/band_encoder.h"
#include "rastik/device_config.h"
#include "rastik/layout_images.h"
#include "rastik/page_bitmap.h"
#include "rastik/page_renderer.h"
#include "rastik/printer_job.h"
#include "rastik/raster.h"
#include "rastik/run_options.h"

namespace rastik {

namespace {

constexpr int kDeviceOpenCode = 32;
constexpr int kMemoryCode = 999;
constexpr int kGraphBuffer = 255;
constexpr int kDeviceBuffer = 512;

// The first, second, fourth and fifth are started and stopped here, while kTimerOutput is handed
// to the writer in run_job.
enum TimerNumber { kTimerDevice = 1, kTimerBuild, kTimerOutput, kTimerPrint, kTimerTotal };

// Everything a run holds, released at its end.
struct Run {
  // Keeps references to both sinks, so they must outlive the run.
  Run(graphcore::TextSink& c, graphcore::TextSink& o) : console(c), out(o) {}
  graphcore::TextSink& console;
  graphcore::TextSink& out;
  graphcore::Timers timers;
  RunOptions options;
  graphcore::CommandLine command;
  std::vector<Request> requests;
  DeviceConfig config;
  int layout = 0;
  std::string device_name, input_name, output_name, inject_name;
  platform::File device_file, inject_file;
  OutputWriter writer;
  PageBitmap page;
  // Set by prepare_bitmap when the page does not fit; end_run prints it in KB.
  int64_t missing_memory = 0;
  int32_t box_rows = 0, box_cols = 0;
  ImageSequence sequence;
  PenState pens;
  // Worked out once in apply_overrides and kept here because a new renderer uses it for every
  // strip.
  std::vector<uint8_t> penmap;
};

// Reads the device file and chooses the layout.
int read_device(Run& run) {
  // The name is kept in the run so that end_run can print it if the file cannot be opened.
  run.device_name = run.options.devfile ? *run.options.devfile : "default";
  graphcore::normalize_name(run.device_name, "DOT");
  graphcore::find_device_file(run.device_name);
  if (platform::open_read(run.device_name, run.device_file) != 0) return kDeviceOpenCode;
  graphcore::ByteReader reader;
  if (graphcore::attach_file(reader, run.device_file, "device", kDeviceBuffer) != 0) {
    platform::close_file(run.device_file);
    return graphcore::kNoBufferCode;
  }
  int rc = read_device_file(reader, run.options.tblsize, run.config, run.console);
  // Closed before the result is looked at, so an error in the file does not leave it open.
  platform::close_file(run.device_file);
  if (rc != 0) return rc;
  // Listed before a layout is chosen, so the map appears even when the requested layout does not
  // exist.
  if (run.options.devmap) print_device_map(run.config, run.device_name, run.console);
  return select_layout(run.config, run.options.layout, run.device_name, run.console, &run.layout);
}

int prepare_page(Run& run) {
  const Layout& layout = run.config.layouts[size_t(run.layout)];
  const Value* grid = layout_value(run.config, layout, kGrid);
  int32_t rows = to_dots_rows(run.config, layout, value_word(grid, 0));
  int32_t cols = to_dots_cols(run.config, layout, value_word(grid, 1));
  std::span<const uint8_t> scheme = value_bytes(layout_value(run.config, layout, kScheme));
  // The scheme is copied into a zeroed array of ten so that page_geometry gets all ten bytes even
  // from a shorter value.
  uint8_t bytes[10] = {};
  for (size_t i = 0; i < 10 && i < scheme.size(); ++i) bytes[i] = scheme[i];
  PageGeometry geo = page_geometry(rows, cols, !run.options.nologo, bytes);
  int maximgk = value_word(layout_value(run.config, layout, kMaximgk), 0);
  // maximgk counts in KB: 64 becomes 65536 bytes. A value that is not positive is passed on as 0.
  int64_t limit = maximgk > 0 ? int64_t{maximgk} * 1024 : 0;
  if (prepare_bitmap(geo, limit, run.page, &run.missing_memory) != 0) return kMemoryCode;
  return 0;
}

// Option values that replace the layout's and the last image's just before
// printing.
int apply_overrides(Run& run, PrinterControl& control, OutputWriter& out) {
  Layout& layout = run.config.layouts[size_t(run.layout)];
  std::span<const uint8_t> map = value_bytes(layout_value(run.config, layout, kPenmap));
  run.penmap.assign(map.begin(), map.end());
  if (run.options.has_penmap) {
    // The option can shorten the layout's map but not lengthen it: with nine entries in the
    // layout, an option of twelve is cut to nine and one of four leaves four.
    size_t n = std::min(run.penmap.size(), run.options.penmap.size());
    run.penmap.assign(run.options.penmap.begin(), run.options.penmap.begin() + long(n));
  }
  // The image selected last is the last request's.
  SelectedImage last;
  if (!run.requests.empty()) {
    // Done on a copy, so that finding the last image does not move the sequence render_strip will
    // use.
    ImageSequence seq = run.sequence;
    if (run.requests.size() > 1) seq.restart();
    for (const Request& r : run.requests) select_image(seq, r, last);
  }
  if (run.options.has_pensize && last.pensize) {
    // Changes the stored value itself, so other slots sharing it, perhaps the layout's that the
    // logo is drawn with, see the new sizes too. Index 0 is the count and is left alone; with
    // three sizes given, entries 1 to 3 take them and the rest become 0.
    std::vector<uint8_t>& d = last.pensize->data;
    for (size_t k = 1; k < d.size(); ++k)
      d[k] = k - 1 < run.options.pensize.size() ? run.options.pensize[k - 1] : 0;
  }
  if (run.options.symsize.given && last.symsize) {
    uint8_t sizes[7];
    int rc = symsize_list(run.options.symsize, sizes, run.out);
    if (rc != 0) return rc;
    std::vector<uint8_t>& d = last.symsize->data;
    // Rebuilt as a list of seven: the count byte, then the sizes.
    d.assign(8, 0);
    d[0] = 7;
    std::copy(sizes, sizes + 7, d.begin() + 1);
  }
  if (run.options.has_auxinit) control.auxinit = run.options.auxinit;
  // The eject before the job is sent before noeject can empty the sequence.
  if (run.options.preject) out.emit(control.eject);
  if (run.options.noeject) control.eject.clear();
  return 0;
}

// Draws the logo and every image into the current strip. Returns 0, 1 when
// the first image failed (nothing more is printed), or a code that ends the
// run.
int render_strip(Run& run, Raster& raster) {
  ImageSequence& seq = run.sequence;
  // Each strip must select the same images as the one before, so a sequence of several requests
  // goes back to its start.
  if (run.requests.size() > 1) seq.restart();
  PageRenderer renderer(raster, run.pens, run.penmap);
  if (!run.options.nologo) {
    const Layout& layout = run.config.layouts[size_t(run.layout)];
    renderer.draw_logo(run.box_rows, run.box_cols, layout_value(run.config, layout, kPensize));
  }
  graphcore::GraphReadOptions read;
  read.header_choice = run.options.gphfmt;
  read.nozero = run.options.nozero;
  read.trace = run.options.debug ? &run.out : nullptr;
  for (size_t i = 0; i < run.requests.size(); ++i) {
    // The 0 does not mean the strip is complete; print_job checks for the interrupt itself before
    // printing it.
    if (graphcore::run_interrupted()) return 0;
    const bool first = i == 0;
    SelectedImage image;
    if (select_image(seq, run.requests[i], image) != 0) {
      // A first image that cannot be selected ends the job, while a later one is left out and the
      // rest are still drawn.
      if (first) return 1;
      continue;
    }
    renderer.set_image(image);
    std::string name = run.requests[i].file;
    platform::File file;
    if (graphcore::open_graph_file(name, file) != 0) {
      // Recorded for the message in end_run, since this run of the loop is the last to know the
      // name.
      run.input_name = name;
      return kInputOpenCode;
    }
    graphcore::ByteReader reader;
    if (graphcore::attach_file(reader, file, "input", kGraphBuffer) != 0) {
      platform::close_file(file);
      return graphcore::kNoBufferCode;
    }
    int rc = graphcore::read_graph(reader, renderer, read);
    int64_t position = graphcore::input_position(reader);
    platform::close_file(file);
    // The end of the data can show up in the reader's result or in the byte reader's error, so
    // both are tested and give one code.
    if (rc == graphcore::kGraphPrematureEnd || reader.error == graphcore::kPrematureEndCode)
      return graphcore::kPrematureEndCode;
    if (rc != graphcore::kGraphOk) {
      run.console.write(graphcore::graph_format_message(rc, position));
      if (first) return 1;
    }
  }
  return 0;
}

// Sends the whole job. Overrides come before start_job because they may change the control
// sequences it sends. Unless the input ends early, finish_job runs even after a stop, and a
// rendering error then takes precedence over its result.
int print_job(Run& run) {
  Layout& layout = run.config.layouts[size_t(run.layout)];
  PrinterControl control = printer_control(run.config, layout);
  OutputWriter& out = run.writer;
  int rc = apply_overrides(run, control, out);
  if (rc != 0) return rc;
  graphcore::print(run.console, "\nPrinting to %s", run.output_name.c_str());
  if (run.options.copies > 1)
    graphcore::print(run.console, " (%d copies generated %sly)\n", run.options.copies,
                     control.has_setcopies ? "remote" : "local");
  start_job(control, run.inject_file, run.options.copies, out);
  BandEncoder encoder(control, out);
  Raster raster(run.page);
  // Copies the printer cannot make itself are made by sending the page
  // again, each but the last followed by its eject.
  const int pages = control.has_setcopies ? 1 : run.options.copies;
  bool stopped = false;
  for (int copy = 1; copy <= pages && !stopped; ++copy) {
    // Each copy is drawn again from the top. Without a copy request for the printer, three copies
    // make three passes with an eject after the first and second; finish_job ends the last.
    run.page.strip_start = 0;
    run.page.clear();
    while (run.page.strip_start < run.page.geo.rows) {
      graphcore::start_timer(run.timers, kTimerBuild);
      rc = render_strip(run, raster);
      graphcore::stop_timer(run.timers, kTimerBuild);
      // The timer is stopped before this test, so it is not left running when the loop is left. An
      // interrupt needs its own check because render_strip returns 0 for it.
      if (rc != 0 || graphcore::run_interrupted()) {
        stopped = true;
        break;
      }
      graphcore::start_timer(run.timers, kTimerPrint);
      int stop = encoder.print_strip(run.page, run.page.rows_in_strip());
      graphcore::stop_timer(run.timers, kTimerPrint);
      if (stop != 0 || out.failure() != 0) {
        stopped = true;
        break;
      }
      // With 1000 rows and strips of 400 the starts are 0, 400 and 800. The bitmap is cleared
      // after each step so that dots of one strip do not show in the next.
      run.page.strip_start += run.page.strip_rows;
      run.page.clear();
    }
    if (copy < pages && !stopped) out.emit(control.eject);
  }
  if (rc == 1) rc = 0;  // the first image failed: the job ends, successfully
  // Data that runs out inside a record stops the program where it stands.
  if (rc == graphcore::kPrematureEndCode) return rc;
  graphcore::start_timer(run.timers, kTimerPrint);
  int finished = finish_job(control, run.options.copies, out);
  graphcore::stop_timer(run.timers, kTimerPrint);
  graphcore::print(run.console, "\n");
  if (rc != 0) return rc;
  if (finished != 0) return finished;
  // Notes on what the page could not show as asked.
  const bool clipped = run.page.clipped, aspect = run.sequence.not_true_aspect;
  if (clipped || aspect) {
    graphcore::print(run.console, "\nNOTE%s:\n", clipped && aspect ? "s" : "");
    if (aspect) graphcore::print(run.console, "      Image not true Korex aspect.\n");
    if (clipped) graphcore::print(run.console, "      Part of image was clipped.\n");
    graphcore::print(run.console, "\n");
  }
  return 0;
}

int run_job(Run& run) {
  graphcore::start_timer(run.timers, kTimerDevice);
  int rc = read_device(run);
  graphcore::stop_timer(run.timers, kTimerDevice);
  if (rc != 0) return rc;
  // Reached without requests only when the device map was asked for, and that has been printed by
  // now.
  if (run.requests.empty()) return 0;
  // Comes before the page is sized because the scaling check can change the layout's values.
  rc = check_layout_scaling(run.config, run.layout, run.requests, run.console);
  if (rc != 0) return rc;
  Layout& layout = run.config.layouts[size_t(run.layout)];
  if (run.options.has_maximgk) {
    // The option is written into the stored value, low byte first, so 300 becomes 44 and 1. It has
    // to be in place before prepare_page reads it.
    Value* v = layout_value(run.config, layout, kMaximgk);
    if (v && v->data.size() >= 2) {
      uint16_t w = static_cast<uint16_t>(run.options.maximgk);
      v->data[0] = uint8_t(w & 0xFF), v->data[1] = uint8_t(w >> 8);
    }
    if (run.options.debug)
      graphcore::print(run.out, "maximgk is %d, becuase options said %d\n", run.options.maximgk,
                       run.options.maximgk);
  }
  rc = prepare_page(run);
  if (rc != 0) return rc;
  std::string description = value_string(layout_value(run.config, layout, kName));
  if (!description.empty()) graphcore::print(run.console, "(%s)\n", description.c_str());
  run.sequence.config = &run.config;
  run.sequence.layout = run.layout;
  rc = list_images(run.sequence, run.requests, run.console, &run.box_rows, &run.box_cols,
                   &run.input_name);
  if (rc != 0) return rc;
  // Opened only once the layout, the memory and the images have been accepted, so an earlier error
  // returns without opening any output.
  rc = open_output(run.config, layout, run.options.output, run.command.first_file,
                   run.options.bufsize, run.writer, &run.output_name);
  if (rc != 0) return rc;
  run.writer.set_timer(&run.timers, kTimerOutput);
  rc = open_inject(run.config, layout, run.options.inject, run.inject_file, &run.inject_name);
  if (rc != 0) return rc;
  if (graphcore::run_interrupted()) return 0;
  return print_job(run);
}

// The closing messages and the code the run ends with.
int end_run(Run& run, int code) {
  // The output is closed first: a print queue that fails to take the job,
  // or a file that cannot be completed, is reported like any other error.
  if (run.writer.is_open()) {
    int closed = run.writer.close();
    // An error already found is kept; the result of closing counts only when the run had gone
    // well.
    if (code == 0 && closed != 0) code = closed;
  }
  // An interrupt replaces whatever code the run had, including an error.
  int stopped = graphcore::report_interrupted_run(run.console, run.options.debug);
  if (stopped != 0) code = stopped;
  if (code >= 9900) code = kMemoryCode;
  auto unable = [&](const char* what, const std::string& name) {
    graphcore::print(run.console, "\nUnable to open %s file: %s\n", what, name.c_str());
  };
  switch (code) {
    case kInputOpenCode: unable("input", run.input_name); break;
    case kDeviceOpenCode: unable("device", run.device_name); break;
    case kOutputOpenCode: unable("output", run.output_name); break;
    case kInjectOpenCode: unable("inject", run.inject_name); break;
    case graphcore::kPrematureEndCode: run.console.write("\nPremature end of file!\n"); break;
    case kOutputErrorCode: run.console.write("\nOutput error! (disk full?)\n"); break;
    case graphcore::kNoBufferCode: run.console.write("\nNo I/O buffer!\n"); break;
    case kBadTblsize: graphcore::print(run.console, "Invalid %s option\n", "tblsize"); break;
    case kBadBufsize: graphcore::print(run.console, "Invalid %s option\n", "bufsize"); break;
    case kBadCopies: graphcore::print(run.console, "Invalid %s option\n", "copies"); break;
    case kBadSymsizeForm: graphcore::print(run.console, "Invalid %s option\n", "symbol size"); break;
    case kMemoryCode:
      // Rounded up to whole KB: 1025 bytes missing are reported as 2K.
      graphcore::print(run.console, "More memory (%dK) is required for requested layout.\n",
                       int((run.missing_memory + 1023) / 1024));
      break;
    // Other codes get no text here; a missing layout, for one, was already reported by
    // select_layout.
    default: break;
  }
  platform::close_file(run.inject_file);
  graphcore::restore_break_handlers();
  if (run.options.debug) graphcore::report_timers(run.timers, run.console);
  return code;
}

}  // namespace

int run_rastik(std::span<const std::string_view> arguments, graphcore::TextSink& console,
               graphcore::TextSink& out) {
  Run run(console, out);
  run.timers.now = graphcore::clock_now;
  graphcore::name_timer(run.timers, kTimerDevice, "Read device file");
  graphcore::name_timer(run.timers, kTimerBuild, "Build image");
  graphcore::name_timer(run.timers, kTimerOutput, "Print image: device output");
  graphcore::name_timer(run.timers, kTimerPrint, "Print image: total");
  graphcore::name_timer(run.timers, kTimerTotal, "Total execution: korexgph()");

  int rc = graphcore::scan_command_line(arguments, run.command, console);
  if (rc == graphcore::kPrematureEndCode) {
    console.write("\nPremature end of file!\n");
    return rc;
  }
  // Returns without end_run, as nothing is open yet and the break handlers are not installed.
  // Every return after they are installed goes through end_run, which restores them.
  if (rc != 0) return graphcore::kOptionFailure;
  graphcore::reset_break_state();
  graphcore::install_break_handlers();
  graphcore::print(console, "\nKorex Dot-matrix Printer Display Utility\n");
  graphcore::print(console, "Version %s, for graph files of Korex release 2\n", kVersion);

  rc = apply_options(run.command.options, run.options);
  if (rc != 0) return end_run(run, rc);
  run.requests = requests_from(run.command.images);
  if (run.requests.empty() && !run.options.devmap) {
    // Options without an image give a note and code 2; an empty command gives the syntax and code
    // 1.
    if (!run.command.options.empty()) {
      graphcore::print(console, "\nNOTE: No images were requested.\n");
      return end_run(run, 2);
    }
    graphcore::print(console, "\nSyntax is:\n\n    rastik infile [/options]\n\n");
    return end_run(run, 1);
  }
  graphcore::start_timer(run.timers, kTimerTotal);
  rc = run_job(run);
  // Stopped before end_run closes the output, so the total leaves that last step out.
  graphcore::stop_timer(run.timers, kTimerTotal);
  return end_run(run, rc);
}

}  // namespace rastik
