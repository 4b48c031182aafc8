// graph using: saved graph files combined into one picture.
//
//   graph using file [file ...] [, margin(#) titles saving(file[, replace])]
//
// Every file is read whole through the graph core's reader before anything
// is drawn, so a file that is missing ("file a.gph not found", 601) or not
// a whole graph file ("file a.gph not Korex format", 610: a wrong header, an
// unknown record, or data that ends before the end record) stops the
// command with no picture and no file. The pictures then fill a grid of
// n columns (n the smallest with n*n at least their number) and as many
// rows as they need, in the order given, each inside a window record over
// its cell less margin(#) percent (0-40, default 0) of the cell on every
// side; the files' own windows are placed inside the cell (windows do not
// nest) and a file whose frame differs from korex's is scaled to it. The
// title options put title lines around the whole. Names get ".gph" when
// they have none. Codes: 198 no file or bad options, 601, 610.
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

struct Record {
  enum Kind : uint8_t { kWindow, kSymbol, kSizedSymbol, kLine, kText, kTextSize, kBox, kPie, kPen } kind;
  int v[7];
  std::string text;
};

struct SavedGraph {
  int rows = 0, columns = 0;
  std::vector<Record> records;
};

// Keeps every record the reader decodes, as stored.
class Collector : public graphcore::GraphRenderer {
 public:
  explicit Collector(SavedGraph& g) : g_(g) {}
  void set_frame(int rows, int columns) override { g_.rows = rows, g_.columns = columns; }
  void window(int r1, int c1, int r2, int c2, int dots_only, int border) override {
    add(Record::kWindow, {r1, c1, r2, c2, dots_only, border});
  }
  void symbol(int r, int c, int n) override { add(Record::kSymbol, {r, c, n}); }
  void sized_symbol(int r, int c, int size, int n) override { add(Record::kSizedSymbol, {r, c, size, n}); }
  void line(int r1, int c1, int r2, int c2, int style) override { add(Record::kLine, {r1, c1, r2, c2, style}); }
  void text(int r, int c, int direction, int alignment, std::string_view s) override {
    add(Record::kText, {r, c, direction, alignment});
    g_.records.back().text = std::string(s);
  }
  void text_size(int h, int w) override { add(Record::kTextSize, {h, w}); }
  void shaded_box(int r1, int c1, int r2, int c2, int shade) override { add(Record::kBox, {r1, c1, r2, c2, shade}); }
  void pie_slice(int r, int c, int radius, int a1, int a2, int shade) override {
    add(Record::kPie, {r, c, radius, a1, a2, shade});
  }
  void pen(int p) override { add(Record::kPen, {p}); }

 private:
  void add(Record::Kind kind, std::initializer_list<int> values) {
    Record r{kind, {}, {}};
    std::copy(values.begin(), values.end(), r.v);
    g_.records.push_back(std::move(r));
  }
  SavedGraph& g_;
};

int read_saved_graph(Interp& in, const std::string& name, SavedGraph& g) {
  platform::File file;
  if (open_data_file(name, file) != 0) return report_file_error(in, name, kErrFileNotFound);
  graphcore::ByteReader reader;
  int rc = graphcore::attach_file(reader, file, "input", 4096, graphcore::EndStyle::plain);
  if (rc == 0) {
    Collector collector(g);
    graphcore::GraphReadOptions options;
    options.text_limit = 256;
    rc = graphcore::read_graph(reader, collector, options);
  }
  platform::close_file(file);
  if (in.interrupted()) return report_error(in, kErrBreak);
  if (rc != graphcore::kGraphOk || g.rows <= 0 || g.columns <= 0) return report_file_error(in, name, kErrNotKorexFormat);
  return 0;
}

int16_t clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

// Draws one saved graph inside the cell: its frame onto the whole frame
// (the window maps that onto the cell), its windows into the cell.
bool replay(Picture& p, const SavedGraph& g, const Region& cell) {
  auto row = [&](int r) { return clamp16(int64_t(r) * kGraphRows / g.rows); };
  auto col = [&](int c) { return clamp16(int64_t(c) * kGraphColumns / g.columns); };
  auto cell_row = [&](int r) { return clamp16(cell.top + int64_t(r) * (cell.bottom - cell.top) / g.rows); };
  auto cell_col = [&](int c) { return clamp16(cell.left + int64_t(c) * (cell.right - cell.left) / g.columns); };
  p.window(cell.top, cell.left, cell.bottom, cell.right, 0, 0);
  for (const Record& r : g.records) {
    const int* v = r.v;
    switch (r.kind) {
      case Record::kWindow: p.window(cell_row(v[0]), cell_col(v[1]), cell_row(v[2]), cell_col(v[3]), v[4], v[5]); break;
      case Record::kSymbol: p.symbol(row(v[0]), col(v[1]), v[2]); break;
      case Record::kSizedSymbol: p.sized_symbol(row(v[0]), col(v[1]), row(v[2]), v[3]); break;
      case Record::kLine: p.line(row(v[0]), col(v[1]), row(v[2]), col(v[3]), v[4]); break;
      case Record::kText:
        if (p.text(r.text, row(v[0]), col(v[1]), v[2], v[3] == 0 ? 0 : v[3] > 0 ? 1 : -1)) return true;
        break;
      case Record::kTextSize: p.text_size(row(v[0]), col(v[1])); break;
      case Record::kBox: p.shaded_box(row(v[0]), col(v[1]), row(v[2]), col(v[3]), v[4]); break;
      case Record::kPie: p.pie_slice(row(v[0]), col(v[1]), row(v[2]), v[3], v[4], v[5]); break;
      case Record::kPen: p.set_pen(v[0]); break;
    }
  }
  return p.interrupted && p.interrupted();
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
    if ((rc = read_saved_graph(in, names[f], graphs[f])) != 0) return rc;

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
    if (replay(p, graphs[size_t(g)], cell)) return job.finish(report_error(in, kErrBreak));
  }
  return job.finish(0);
}

}  // namespace korex
