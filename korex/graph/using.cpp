// graph using: saved graph files combined into one picture.
//
//   graph using file [file ...] [, margin(#) titles saving(file[, replace])]
//
// Every file is read into memory and checked whole by the graph core's
// reader before anything is drawn, so a file that is missing ("file a.gph
// not found", 601) or not a whole graph file ("file a.gph not Korex
// format", 610: a wrong header, an unknown record, or data that ends
// before the end record) stops the command with no picture and no file.
// The pictures then fill a grid of n columns (n the smallest with n*n at
// least their number) and as many rows as they need, in the order given,
// each inside a window record over its cell less margin(#) percent (0-40,
// default 0) of the cell on every side; the files' own windows are placed
// inside the cell (windows do not nest) and a file whose frame differs
// from korex's is scaled to it. The title options put title lines around
// the whole. Names get ".gph" when they have none. Codes: 198 no file or
// bad options, 601, 610.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "graphcore/byte_reader.h"
#include "graphcore/graph_reader.h"
#include "korex/data/datafile.h"
#include "korex/graph/graph.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

constexpr int kErrFileNotFound = 601;
constexpr int kErrNotKorexFormat = 610;

// A saved graph: the file's bytes (read once, so that what is checked is
// what is drawn) and its frame.
struct SavedGraph {
  std::string bytes;
  int rows = 0, columns = 0;
};

// Draws each record into the picture, placed in the cell: the file's frame
// onto the whole frame (the cell's window maps that onto the cell) and its
// windows into the cell (windows do not nest).
class Replayer : public graphcore::GraphRenderer {
 public:
  Replayer(Picture* p, const Region& cell) : p_(p), cell_(cell) {}
  int rows = 0, columns = 0;
  bool stopped = false;
  void set_frame(int r, int c) override {
    rows = r, columns = c;
    if (p_ != nullptr && r > 0 && c > 0) p_->window(cell_.top, cell_.left, cell_.bottom, cell_.right, 0, 0);
  }
  void window(int r1, int c1, int r2, int c2, int dots_only, int border) override {
    if (live()) p_->window(cell_row(r1), cell_col(c1), cell_row(r2), cell_col(c2), dots_only, border);
  }
  void symbol(int r, int c, int n) override {
    if (live()) p_->symbol(row(r), col(c), n);
  }
  void sized_symbol(int r, int c, int size, int n) override {
    if (live()) p_->sized_symbol(row(r), col(c), row(size), n);
  }
  void line(int r1, int c1, int r2, int c2, int style) override {
    if (live()) p_->line(row(r1), col(c1), row(r2), col(c2), style);
  }
  void text(int r, int c, int direction, int alignment, std::string_view s) override {
    if (live() && p_->text(s, row(r), col(c), direction, alignment == 0 ? 0 : alignment > 0 ? 1 : -1)) stopped = true;
  }
  void text_size(int h, int w) override {
    if (live()) p_->text_size(row(h), col(w));
  }
  void shaded_box(int r1, int c1, int r2, int c2, int shade) override {
    if (live()) p_->shaded_box(row(r1), col(c1), row(r2), col(c2), shade);
  }
  void pie_slice(int r, int c, int radius, int a1, int a2, int shade) override {
    if (live()) p_->pie_slice(row(r), col(c), row(radius), a1, a2, shade);
  }
  void pen(int pen) override {
    if (live()) p_->set_pen(pen);
  }

 private:
  bool live() const { return p_ != nullptr && !stopped && rows > 0 && columns > 0; }
  static int clamp16(int64_t v) { return int(std::clamp<int64_t>(v, -32768, 32767)); }
  int row(int r) const { return clamp16(int64_t(r) * kGraphRows / rows); }
  int col(int c) const { return clamp16(int64_t(c) * kGraphColumns / columns); }
  int cell_row(int r) const { return clamp16(cell_.top + int64_t(r) * (cell_.bottom - cell_.top) / rows); }
  int cell_col(int c) const { return clamp16(cell_.left + int64_t(c) * (cell_.right - cell_.left) / columns); }
  Picture* p_;
  Region cell_;
};

// Reads the graph in the bytes, drawing it into the cell of the picture
// (none: only checks it). Returns the reader's result, or 1 for a frame
// that is empty.
int read_saved(const SavedGraph& g, Picture* p, const Region& cell, bool* stopped) {
  graphcore::ByteReader reader;
  graphcore::attach_text(reader, g.bytes, "input", graphcore::EndStyle::plain);
  Replayer replayer(p, cell);
  graphcore::GraphReadOptions options;
  options.text_limit = 256;
  int rc = graphcore::read_graph(reader, replayer, options);
  if (stopped != nullptr) *stopped = replayer.stopped;
  if (rc == graphcore::kGraphOk && (replayer.rows <= 0 || replayer.columns <= 0)) return 1;
  return rc;
}

int load_saved_graph(Interp& in, const std::string& name, SavedGraph& g) {
  platform::File file;
  if (open_data_file(name, file) != 0) return report_file_error(in, name, kErrFileNotFound);
  char buffer[1 << 16];
  size_t got = 0;
  int rc;
  while ((rc = platform::read_file(file, buffer, sizeof buffer, &got)) == 0 && got > 0) g.bytes.append(buffer, got);
  platform::close_file(file);
  if (rc != 0) return report_file_error(in, name, kErrNotKorexFormat);
  if (in.interrupted()) return report_error(in, kErrBreak);
  if (read_saved(g, nullptr, Region{}, nullptr) != graphcore::kGraphOk) return report_file_error(in, name, kErrNotKorexFormat);
  return 0;
}

}  // namespace

int draw_graph_using(Interp& in) {
  std::vector<std::string> names;
  for (;;) {
    std::string t = in.tok.next(Delimiters::kFileName);
    if (t.empty()) break;
    if (t == ",") {
      in.tok.unread();
      break;
    }
    if (t[0] == '"') t.erase(0, 1);
    if (!t.empty() && t.back() == '"') t.pop_back();
    if (t.empty()) return report_error(in, kErrFileSpec);
    names.push_back(complete_file_name(in, t, "gph"));
  }
  if (names.empty()) return report_error(in, kErrFileSpec);
  SyntaxDeclaration& d = in.decl;
  d.varlist = Allow::kNo;
  d.in = SyntaxDeclaration::InRule::kNo;
  d.if_rule = SyntaxDeclaration::IfRule::kNo;
  d.options = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  GraphOptions o;
  if ((rc = read_common_options(in, o, false)) != 0) return rc;
  int margin = 0;
  if ((rc = read_ranged_option(in, "margin", 1, 0, 40, &margin)) != 0) return rc;
  if ((rc = check_options(in)) != 0) return rc;
  std::vector<SavedGraph> graphs(names.size());
  for (size_t f = 0; f < names.size(); ++f)
    if ((rc = load_saved_graph(in, names[f], graphs[f])) != 0) return rc;

  Bands b;
  default_band_percents(b);
  title_bands(b, o.titles, o.gap, in.settings.textsize);
  const Region& area = b.inner;
  int n = int(graphs.size()), columns = 1;
  while (columns * columns < n) ++columns;
  int rows = (n + columns - 1) / columns;
  int64_t height = area.bottom - area.top, width = area.right - area.left;
  GraphJob job(in, o);
  if ((rc = job.start()) != 0) return rc;
  Picture& p = job.picture();
  if (draw_titles(p, b, o.titles)) return job.finish(report_error(in, kErrBreak));
  for (int g = 0; g < n; ++g) {
    Region cell = area;
    int row = g / columns, column = g % columns;
    cell.top = area.top + int(height * row / rows);
    cell.bottom = area.top + int(height * (row + 1) / rows);
    cell.left = area.left + int(width * column / columns);
    cell.right = area.left + int(width * (column + 1) / columns);
    int mr = (cell.bottom - cell.top) * margin / 100, mc = (cell.right - cell.left) * margin / 100;
    cell.top += mr, cell.bottom -= mr, cell.left += mc, cell.right -= mc;
    bool stopped = false;
    read_saved(graphs[size_t(g)], &p, cell, &stopped);
    if (stopped || in.interrupted()) return job.finish(report_error(in, kErrBreak));
  }
  return job.finish(0);
}

}  // namespace korex
