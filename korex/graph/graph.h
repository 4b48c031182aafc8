// The graph command's shared pieces: the options common to the styles, the
// axes with their ranges, nice values, labels and ticks, the band layout,
// and the job that opens the graph file and the screen for one picture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korex/data/dataset.h"
#include "korex/data/storage_type.h"
#include "korex/graph/layout.h"
#include "korex/graph/picture.h"
#include "platform/files.h"

namespace korex {

struct Interp;
struct Groups;

inline constexpr int kGraphRows = 23063;
inline constexpr int kGraphColumns = 32000;
inline constexpr int kMaxYVariables = 20;
inline constexpr int kMaxAxisValues = 25;
inline constexpr int kMaxByGroups = 400;
inline constexpr int kTitleLength = 70;
inline constexpr int kErrNonpositive = 411;

// Title lines: 1 and 2 on each side.
enum TitleSlot : int { kT1, kT2, kL1, kL2, kB1, kB2, kR1, kR2, kTitleSlots };

// What the user asked of one axis.
struct AxisRequest {
  bool given = false;             // any option of the axis
  int scale_count = 0;
  double scale[2] = {};
  bool reverse = false;
  bool log = false;
  bool tick_nolist = false, line_nolist = false, label_nolist = false;
  std::vector<double> ticks, lines, labels;
};

// An axis ready to draw: its range, values and mapping onto the frame.
struct Axis {
  bool enabled = false;
  bool log = false, reverse = false;
  double min = 0, max = 0;        // untransformed
  std::vector<double> ticks, lines, labels;
  bool labels_defaulted = false, ticks_defaulted = false;
  std::string format = "%9.0g";
  double scale = 0, offset = 0;   // frame position = v * scale + offset
  double transform(double v) const;  // the logarithm on a log axis
  int position(double v) const;      // truncated toward zero, held to 16 bits
  // Maps [min, max] onto frame positions p (the minimum) to q.
  void map_onto(int p, int q);
};

struct GraphOptions {
  std::string titles[kTitleSlots];
  bool title_given[kTitleSlots] = {};
  std::string symbols;            // the symbol() text
  bool symbols_given = false;
  int psize = 100;
  int trim = 8;
  std::string pens;               // digits
  std::string shading;            // digits 1-4
  std::string saving_name;
  bool saving = false, replace = false;
  AxisRequest axes[4];            // by side: top (t), left (y), bottom (x), right (r)
  int axis_flag = -1, border_flag = -1;
  bool junk = true;
  int gap = -1;
  int by_variable = 0;
  bool totals = false, accumulate = false, rescale = false;
  int bsize = 100;
};

// Reads one numeric option with its range check: 0 or 198.
int read_ranged_option(Interp& in, const char* name, int minimum, long lo, long hi, int* value);
// The options every style shares (titles, symbol, psize, trim, pen,
// shading, saving, the axis options, axis, border, junk, gap, by and its
// companions). Returns 0 or the reported code.
int read_common_options(Interp& in, GraphOptions& o, bool with_by);
// The text inside an option's parentheses, the cursor after the ")".
std::string raw_option_argument(Interp& in);
// The pen of drawn element k (0-based): the pen() digit, else 2, 3, ... 9, 1, ...
int element_pen(const GraphOptions& o, int k);
// The shade level of filled element k, from shading() digits 1-4 (default level 1).
int element_shade(const GraphOptions& o, int k, int fallback);
// A variable's label, or its name when the label is empty, cut to 32 characters.
std::string variable_title(Interp& in, int v);

// Range extension, nice values on request, default labels and ticks and
// the log check. `data_min`/`data_max` are already widened. Returns 0 or
// 411 ("nonpositive values encountered" printed).
int settle_axis(Interp& in, Axis& axis, const AxisRequest& request, double data_min, double data_max, bool junk);
// The nice-scale search: at most `target` values covering [min, max].
std::vector<double> nice_values(double min, double max, int target);
// Widens a range whose ends are equal (min - 1 .. max + 1) or that is still
// empty (-1 .. 1).
void widen_range(double& min, double& max);

// The five bands of each side and the plot area.
struct Bands {
  bool present[4][5] = {};
  int percent[4][5] = {};
  Region band[4][5];
  Region picture;   // the region the bands were cut from
  Region inner;     // what remains after the bands
  Region plot;      // the inner region shrunk by 2% of the picture width
};
// Cuts the present bands from `region` (top, left, bottom, right; band 0
// inward) and sets the plot area. gap is the y-label band width in characters.
void cut_bands(Bands& b, const Region& region, int gap, int textsize);
// Default percentages: 100 for band 0 at the bottom, 70 for the other
// bands 0-3, 45 for band 4.
void default_band_percents(Bands& b);

// Draws the title lines present in the bands (pen 1). Returns the break flag.
bool draw_titles(Picture& p, const Bands& b, const std::string titles[kTitleSlots]);
// Axis lines (pen 1, step 2) by the axis and border options.
void draw_axis_lines(Picture& p, const Bands& b, const GraphOptions& o, bool top_or_right_axis);
// Labels of an axis in its label band and tick marks in the tick bands of
// its side and the opposite one. Returns the break flag.
bool draw_axis(Picture& p, const Bands& b, int side, const Axis& axis);

// One picture: opens the graph file (saving) and the screen, draws, and
// puts the file in place and the picture on the screen at the end.
class GraphJob {
 public:
  GraphJob(Interp& in, const GraphOptions& options);
  ~GraphJob();
  // Opens the file (the output-file service's codes) and begins the picture.
  int start();
  Picture& picture() { return *picture_; }
  // Ends the picture. With rc 0 the file is written and put in place and the
  // picture shown; otherwise the partial file is removed. Returns the code.
  int finish(int rc);
  int symbol_percent = 100;

 private:
  Interp& in_;
  const GraphOptions& options_;
  std::string name_;
  platform::AtomicFile file_;
  bool file_open_ = false;
  std::unique_ptr<GraphFileSink> file_sink_;
  FrameBuffer frame_;
  std::unique_ptr<ScreenSink> screen_sink_;
  std::unique_ptr<Picture> picture_;
  bool started_ = false;
};

// --- pieces shared by the styles other than two-way (style_parts.cpp) ---------

inline constexpr int kMaxMatrixVariables = 20;  // matrix and star charts

// The observations of the range that the if condition selects, and the
// numeric values of some variables over the range (missing for a string
// variable). Returns 0, or 1 (--Break-- reported).
// The values of one variable over a style's range, read where they lie in
// the data set (large data have no memory for copies); a string variable
// reads as missing values.
class Column {
 public:
  Column() = default;
  Column(const DataSet& data, int v, int first, int count)
      : data_(&data), v_(data.is_string(v) ? 0 : v), first_(first), count_(size_t(count)) {}
  double operator[](size_t i) const { return v_ == 0 ? kMissing : data_->get_number(v_, first_ + int(i)); }
  size_t size() const { return count_; }

 private:
  const DataSet* data_ = nullptr;
  int v_ = 0, first_ = 1;
  size_t count_ = 0;
};

struct StyleData {
  int first = 1, count = 0;
  std::vector<uint8_t> selected;
  std::vector<Column> columns;  // one per variable asked for
};
int load_style_data(Interp& in, const std::vector<int>& variables, StyleData& d);
// The start of a style over the variable list: no =exp (101), its count
// (fewer than `fewest` is 102, more than `most` 103), the common options
// (by() and its companions when `groups` is given), the style's own
// options (`own`, may be empty), the check for options left over, the
// selected data and, with by(), the groups. Returns 0 or the reported code.
int start_style(Interp& in, GraphOptions& o, int fewest, int most, const std::function<int()>& own, StyleData& d,
                Groups* groups);

// A box plot's figures: quartiles by the inverse of the empirical
// distribution, averaged where it is flat (R's quantile type 2, whose
// median is the usual one); adjacent values are the most extreme values
// within 1.5 interquartile ranges of the box; the rest are outside.
struct BoxSummary {
  int n = 0;
  double low_adjacent = 0, q1 = 0, median = 0, q3 = 0, high_adjacent = 0;
  std::vector<double> outside;
};
double quantile_inverse_edf(const std::vector<double>& sorted, double p);
// Reorders the values (missing ones must be left out).
BoxSummary box_summary(std::vector<double>& values);
// Draws a box plot along `axis` across the strip near .. far (rows of a
// horizontal plot, columns of a vertical one): the box from q1 to q3
// (outlined, or a shaded box with shade >= 0), the median across it,
// whiskers with caps to the adjacent values and the outside values as
// small circles.
void draw_box_marks(Picture& p, const BoxSummary& s, const Axis& axis, int near, int far, bool horizontal,
                    int shade);

// A legend in the top bands 0 and 1 (band 1 only with more than two
// entries): each entry's key drawn by `key` (row of the text baseline,
// column of the text start, the band) before its text. Returns the break flag.
bool draw_legend(Picture& p, const Bands& b, const GraphOptions& o, const std::vector<std::string>& names,
                 const std::function<void(int, int, int, const Region&)>& key);
int legend_bands(int entries);
// A legend key of a filled element: a small shaded box before the text.
void draw_shade_key(Picture& p, int row, int c, const Region& r, int shade);  // how many top bands a legend takes (0, 1 or 2)

// The band layout of a picture with the given title lines: the bands of
// titles that are present, plus those the caller marked, cut from the
// whole frame less the caption strip.
void title_bands(Bands& b, const std::string titles[kTitleSlots], int gap, int textsize);

// Charts of categories (box and bar): clusters side by side along the
// bottom, each of one or more elements, the values on the left axis (its
// y options apply), the clusters' names in the bottom label band and, with
// more than one element per cluster, a legend on top.
struct CategoryChart {
  Bands bands;
  Axis axis;
  int clusters = 1, per_cluster = 1;
  std::string titles[kTitleSlots];
  std::vector<std::string> cluster_names, element_names;
  // The columns of element j of cluster c (0-based).
  void element(int c, int j, int& left, int& right) const;
};
// The clusters and elements of the variables (and the groups of by()),
// their names, and the titles: the options', l2title defaulting to the
// variable's label with one variable, else to `l2_default`, and b2title to
// the by variable's label.
void name_clusters(Interp& in, const GraphOptions& o, CategoryChart& chart, const std::vector<int>& variables,
                   const Groups& groups, const std::string& l2_default);
// Hands every value of the selected observations to take(cell, value),
// cell = cluster * per_cluster + element; with totals once more for the
// last cluster.
void category_values(const CategoryChart& chart, const StyleData& d, const Groups& groups, bool by, bool totals,
                     const std::function<void(size_t, double)>& take);
// The axis over lo .. hi (widened when empty) and the bands. 0 or the code.
int settle_category_chart(Interp& in, const GraphOptions& o, CategoryChart& chart, double lo, double hi,
                          const std::string& format);
// Titles, axis lines, the value axis, the clusters' names and the legend
// (keys drawn by `key`). Returns 0 or 1 (--Break-- reported).
int draw_category_frame(Interp& in, Picture& p, const GraphOptions& o, const CategoryChart& chart,
                        const std::function<void(int, int, int, const Region&)>& key);

// The one code of a symbol() option (O S T o d p . i): the shape, -1 for
// invisible, `fallback` without the option. 0 or 198.
int one_symbol(Interp& in, const GraphOptions& o, int fallback, int* shape);

// The styles.
int draw_twoway(Interp& in, GraphOptions& o);
int draw_histogram(Interp& in, GraphOptions& o);
int draw_box_chart(Interp& in, GraphOptions& o);
int draw_bar_chart(Interp& in, GraphOptions& o);
int draw_oneway(Interp& in, GraphOptions& o);
int draw_pie_chart(Interp& in, GraphOptions& o);
int draw_matrix(Interp& in, GraphOptions& o);
int draw_star_chart(Interp& in, GraphOptions& o);
// graph using: the cursor after the word "using".
int draw_graph_using(Interp& in);
int draw_character_plot(Interp& in);

// Screen output of a finished picture (screen.cpp): whether pictures are
// drawn into a frame buffer at all, and showing one.
bool screen_wanted(const Interp& in);
// At start-up: whether the terminal shows sixel graphics (then graphics are
// on and the adapter is the 640 by 480 one) and the /G adapter.
void identify_display(Interp& in);
void show_picture(Interp& in, FrameBuffer& frame);

}  // namespace korex
