// The graph command: the style dispatch, and the job around one picture
// (the graph file and the screen).
#include <algorithm>
#include <string>

#include "korex/commands.h"
#include "korex/data/datafile.h"
#include "korex/graph/graph.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

using StyleHandler = int (*)(Interp& in, GraphOptions& o);

struct StyleRow {
  const char* word;
  int minimum;
  StyleHandler draw;
};

// Order matters: the style words are tested in this order among the options.
constexpr StyleRow kStyles[] = {
    {"twoway", 1, draw_twoway},
    {"oneway", 1, draw_oneway},
    {"matrix", 1, draw_matrix},
    {"box", 1, draw_box_chart},
    {"bar", 2, draw_bar_chart},
    {"pie", 1, draw_pie_chart},
    {"star", 2, draw_star_chart},
    {"histogram", 2, draw_histogram},
};

}  // namespace

// Both arguments are kept as references and must outlive the job.
GraphJob::GraphJob(Interp& in, const GraphOptions& options) : in_(in), options_(options) {}

// Covers a caller that returns without finish(); finish() clears file_open_, so the file is not
// abandoned twice.
GraphJob::~GraphJob() {
  if (file_open_) platform::abandon_atomic(file_);
}

// Set symbol_percent before this call, since it is copied into the screen sink here. The file is
// opened first, so a refusal returns before any drawing has begun.
int GraphJob::start() {
  if (options_.saving) {
    name_ = options_.saving_name;
    int rc = open_output_file(in_, name_, options_.replace, file_);
    if (rc != 0) return rc;
    file_open_ = true;
    file_sink_ = std::make_unique<GraphFileSink>();
    // Called during drawing to pass finished bytes on. It captures this, so the job must stay at
    // its address.
    file_sink_->drain = [this](const std::vector<uint8_t>& bytes) {
      return platform::write_atomic(file_, bytes.data(), bytes.size()) == 0;
    };
  }
  if (screen_wanted(in_)) {
    frame_.reset(adapter_for(in_.settings.adapter));
    screen_sink_ = std::make_unique<ScreenSink>(frame_, in_.settings.pens);
    screen_sink_->symbol_percent = symbol_percent;
    screen_sink_->interrupted = [this] { return in_.interrupted(); };
  }
  // Either sink may be null here, when nothing is saved or no screen is wanted.
  picture_ = std::make_unique<Picture>(file_sink_.get(), screen_sink_.get());
  picture_->interrupted = [this] { return in_.interrupted(); };
  picture_->begin(kGraphRows, kGraphColumns);
  started_ = true;
  return 0;
}

// The picture is ended before the writer's remaining bytes are read. A break noticed here turns
// success into an error; a nonzero rc passed in is returned without another message.
int GraphJob::finish(int rc) {
  if (started_) picture_->end();
  if (rc == 0 && in_.interrupted()) rc = report_error(in_, kErrBreak);
  if (rc != 0 || !started_) {
    if (file_open_) platform::abandon_atomic(file_);
    file_open_ = false;
    return rc;
  }
  if (file_open_) {
    // Cleared before the commit so that the destructor leaves the file alone, even when the commit
    // fails.
    file_open_ = false;
    // What the drawing left after the last megabyte passed on.
    const auto& bytes = file_sink_->writer.bytes();
    // After a failed earlier piece the rest is not written, as the file would have a hole.
    if (file_sink_->drain_failed || platform::write_atomic(file_, bytes.data(), bytes.size()) != 0) {
      platform::abandon_atomic(file_);
      in_.console.print_at(kLevelError, "insufficient disk space\n");
      return 699;
    }
    // A failed commit returns before the picture is shown.
    if ((rc = commit_output_file(in_, name_, file_)) != 0) return rc;
  }
  if (screen_sink_) show_picture(in_, frame_);
  return 0;
}

int cmd_graph(Interp& in, int arg) {
  if (arg == 0 && in.settings.plot) return draw_character_plot(in);
  size_t at = in.tok.cursor;
  if (in.tok.next() == "using") return draw_graph_using(in);
  // Steps back over the word just tested so that the parser sees it.
  in.tok.set_cursor(at);
  SyntaxDeclaration& d = in.decl;
  d.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly;
  d.varlist = Allow::kOptional;
  d.exp = Allow::kOptional;
  d.options = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  // No variables at all is too few (the parser's default list is not used).
  if (!in.parse.varlist_given) return report_error(in, kErrTooFewVariables);
  const StyleRow* style = nullptr;
  for (const StyleRow& row : kStyles)
    if (find_option(in, row.word, row.minimum, false) != 0) {
      style = &row;
      break;
    }
  // Rows are picked by index here: one variable means histogram, more mean twoway. Moving a row in
  // kStyles must keep these two numbers in step.
  if (style == nullptr) style = in.parse.varlist.size() == 1 ? &kStyles[7] : &kStyles[0];
  GraphOptions options;
  return style->draw(in, options);
}

}  // namespace korex
