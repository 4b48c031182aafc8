/*
 * Turns the image requests of a run into places on the page. The layout's clip and grid are
 * settled and scaled first; then a request is matched to the layout's own description or to one of
 * its image blocks, and its size, offsets and drawing settings are worked out in dots. The
 * position kept in the shared ImageSequence decides what "next image" means from one request to
 * the following one. The clip and grid that check_layout_scaling stores are the ones select_image
 * reads, so running it later would change where images land.
 */
#include "rastik/layout_images.h"

#include <algorithm>

#include "graphcore/byte_reader.h"
#include "graphcore/graph_reader.h"
#include "graphcore/symbols.h"
#include "rastik/scaling.h"

namespace rastik {

namespace {

// Lies below 32767, so a scaled grid that passes the check fits the signed 16-bit word written by
// set_word.
constexpr int32_t kLargestGrid = 30000;

int percent(int p) { return p == 0 ? 100 : p; }

// Stores word n little-endian at bytes 2n and 2n+1, so word 1 needs at least 4 bytes. A null or
// shorter value is left alone without any report.
void set_word(Value* v, int n, int32_t word) {
  if (v == nullptr || v->data.size() < size_t(2 * n + 2)) return;
  uint16_t w = static_cast<uint16_t>(static_cast<int16_t>(word));
  v->data[size_t(2 * n)] = static_cast<uint8_t>(w & 0xFF);
  v->data[size_t(2 * n + 1)] = static_cast<uint8_t>(w >> 8);
}

const Value* slot_of(const DeviceConfig& c, const Layout& layout, const Image* block, int row) {
  return block ? image_value(c, *block, row) : layout_value(c, layout, row);
}

// Fills exactly n bytes: a short value is padded with zeros and surplus bytes are ignored.
void copy_bytes(const Value* v, uint8_t* out, size_t n) {
  std::span<const uint8_t> b = value_bytes(v);
  for (size_t i = 0; i < n; ++i) out[i] = i < b.size() ? b[i] : 0;
}

}  // namespace

std::vector<Request> requests_from(const std::vector<graphcore::ImageRequest>& images) {
  std::vector<Request> out;
  for (const graphcore::ImageRequest& i : images) {
    Request r;
    r.file = i.file;
    r.has_id = i.has_id;
    r.id = i.id;
    r.row_percent = i.row_percent;
    r.column_percent = i.column_percent;
    r.text_percent = i.text_percent;
    out.push_back(r);
  }
  return out;
}

int32_t to_dots_rows(const DeviceConfig& config, const Layout& layout, int32_t v) {
  int d = value_word(layout_value(config, layout, kDpi), 0);
  return rs(v, d == 0 ? 100 : d, 100);
}

int32_t to_dots_cols(const DeviceConfig& config, const Layout& layout, int32_t v) {
  int d = value_word(layout_value(config, layout, kDpi), 1);
  return rs(v, d == 0 ? 100 : d, 100);
}

// Both maxima start at 100, so a request for 50 percent does not shrink the page. The scaled grid
// replaces the stored one, and a second call would scale it again.
int check_layout_scaling(DeviceConfig& config, int layout_index, const std::vector<Request>& requests,
                         graphcore::TextSink& console) {
  Layout& layout = config.layouts[size_t(layout_index)];
  Value* length = layout_value(config, layout, kLength);
  Value* clip = layout_value(config, layout, kClip);
  Value* grid = layout_value(config, layout, kGrid);
  int32_t p_row = 100, p_col = 100;
  for (const Request& r : requests) {
    p_row = std::max(p_row, percent(r.row_percent));
    p_col = std::max(p_col, percent(r.column_percent));
  }
  int32_t scaled[2];
  for (int axis = 0; axis < 2; ++axis) {
    int32_t len = value_word(length, axis);
    int32_t cl = value_word(clip, axis);
    // An unset clip is stored at once because the image offsets are later taken from it. It stays
    // stored even when the check below fails.
    if (cl == 0) {
      cl = rs(len, 1, 100);
      set_word(clip, axis, cl);
    }
    int32_t g = value_word(grid, axis);
    if (g == 0) g = rs(len, 101, 100) + cl;
    int64_t p = axis == 0 ? p_row : p_col;
    // Rounds halves up: a grid of 1101 at 150 percent gives 3303, plus 1, halved to 1652. The
    // 64-bit product and the cap keep a huge value from wrapping around and slipping under the
    // limit.
    scaled[axis] = static_cast<int32_t>(std::min<int64_t>((2 * int64_t{g} * p / 100 + 1) / 2, INT32_MAX));
  }
  if (scaled[0] > kLargestGrid || scaled[1] > kLargestGrid) {
    graphcore::print(console, "error: Illegal scaling value(s)\n");
    return kIllegalScaling;
  }
  // Written only after both axes pass, so a refused scaling leaves the grid as it was.
  set_word(grid, 0, scaled[0]);
  set_word(grid, 1, scaled[1]);
  return 0;
}

// Finds the description first, with -2 meaning no match, -1 the layout itself and 0 or more a
// block index. On failure neither seq nor out has been changed.
int select_image(ImageSequence& seq, const Request& request, SelectedImage& out) {
  DeviceConfig& c = *seq.config;
  Layout& layout = c.layouts[size_t(seq.layout)];
  int found = -2;
  if (!request.has_id) {
    found = -1;
  } else if (request.id.empty()) {
    // Both negative states lead to block 0. After a named pick the count goes on from there: with
    // last at 2 the next image is block 3, if the layout has one.
    int next = seq.last < 0 ? 0 : seq.last + 1;
    if (next < int(layout.images.size())) found = next;
  } else {
    // The layout's own id wins over a block of the same name, and among equally named blocks the
    // first one wins.
    std::string own = value_string(layout_value(c, layout, kImageId));
    if (!own.empty() && own == request.id) {
      found = -1;
    } else {
      for (size_t i = 0; i < layout.images.size(); ++i)
        if (layout.images[i].has_name && layout.images[i].name == request.id) {
          found = int(i);
          break;
        }
    }
  }
  if (found == -2) return -1;
  seq.last = found;
  const Image* block = found >= 0 ? &layout.images[size_t(found)] : nullptr;
  out = SelectedImage{};
  // Points into layout.images, so that vector must not grow or shrink while the selection is in
  // use.
  out.block = block;

  const Value* length = slot_of(c, layout, block, kLength);
  const Value* clip = slot_of(c, layout, block, kClip);
  int32_t rows, cols;
  // The column word alone decides whether the stored length is used. Otherwise the size is what
  // the grid leaves after the clip, counting both ends: 500 with a clip of 20 gives 481.
  if (value_word(length, 1) != 0) {
    rows = value_word(length, 0);
    cols = value_word(length, 1);
  } else {
    const Value* grid = layout_value(c, layout, kGrid);
    rows = value_word(grid, 0) - value_word(clip, 0) + 1;
    cols = value_word(grid, 1) - value_word(clip, 1) + 1;
  }
  rows = to_dots_rows(c, layout, rows);
  cols = to_dots_cols(c, layout, cols);
  out.row_offset = to_dots_rows(c, layout, value_word(clip, 0));
  out.col_offset = to_dots_cols(c, layout, value_word(clip, 1));

  // Symbol sizes in dots follow the width before any resizing.
  out.symsize = const_cast<Value*>(slot_of(c, layout, block, kSymsize));
  uint8_t tenths[7] = {};
  copy_bytes(out.symsize, tenths, 7);
  std::span<const uint8_t> resize = value_bytes(slot_of(c, layout, block, kResize));
  const int32_t r = resize.empty() ? 100 : percent(resize[0]);
  int32_t p_row = percent(request.row_percent), p_col = percent(request.column_percent);
  graphcore::build_symbol_sizes(tenths, cols, r, p_col, out.symbol_sizes);
  // The slot's own resize comes before the request's percentages. The offsets taken from the clip
  // are not resized, so the image keeps its corner.
  rows = rs(rows, r, 100);
  cols = rs(cols, r, 100);
  // Set but not cleared here, so one uneven request marks the whole sequence.
  if (p_row != p_col) seq.not_true_aspect = true;
  rows = rs(rows, p_row, 100);
  cols = rs(cols, p_col, 100);
  out.rows = rows;
  out.cols = cols;

  const Value* dpi = layout_value(c, layout, kDpi);
  int d_cols = value_word(dpi, 1);
  // Row resolution over column resolution: 60 by 120 dpi gives 0.5.
  out.aspect = d_cols == 0 ? 1.0 : double(value_word(dpi, 0)) / d_cols;
  out.text_percent = percent(request.text_percent);
  std::span<const uint8_t> recalc = value_bytes(slot_of(c, layout, block, kRecalc));
  out.recalc = recalc.empty() ? 4 : recalc[0];
  copy_bytes(slot_of(c, layout, block, kYskip), out.yskip, 4);
  copy_bytes(slot_of(c, layout, block, kXskip), out.xskip, 4);
  copy_bytes(slot_of(c, layout, block, kXoffset), out.xoffset, 4);
  // Points at the configuration's own value, not a copy, so a write through it changes every slot
  // sharing that value.
  out.pensize = const_cast<Value*>(slot_of(c, layout, block, kPensize));
  return 0;
}

int list_images(ImageSequence& seq, std::vector<Request>& requests, graphcore::TextSink& console,
                int32_t* box_rows, int32_t* box_cols, std::string* failed_file) {
  const bool several = requests.size() > 1;
  graphcore::print(console, "\nBuilding image");
  if (several) {
    graphcore::print(console, "s:");
    seq.restart();
  }
  for (Request& request : requests) {
    if (several) {
      graphcore::print(console, "\n");
      // Changed in the caller's list: three files without ids then take blocks 0, 1 and 2, whereas
      // a single file without an id gets the layout's own description.
      if (!request.has_id) {
        request.has_id = true;
        request.id.clear();
      }
    }
    SelectedImage image;
    if (select_image(seq, request, image) != 0) {
      if (!request.id.empty())
        graphcore::print(console, "Image %s not", request.id.c_str());
      else
        graphcore::print(console, "Not enough images");
      graphcore::print(console, " defined in requested %s.\n", "layout");
      return kNoImageCode;
    }
    std::string name = request.file;
    platform::File file;
    // Opened only to learn early that the file can be read, and closed at once. A copy of the name
    // is passed, so the request keeps its own.
    if (graphcore::open_graph_file(name, file) != 0) {
      *failed_file = name;
      return kInputOpenCode;
    }
    platform::close_file(file);
    *box_rows = std::max(*box_rows, image.row_offset + image.rows);
    *box_cols = std::max(*box_cols, image.col_offset + image.cols);
    std::string image_name;
    bool named = false;
    if (image.block) {
      named = image.block->has_name;
      image_name = image.block->name;
    } else {
      image_name = value_string(layout_value(*seq.config, seq.config->layouts[size_t(seq.layout)], kImageId));
      named = !image_name.empty();
    }
    if (several) {
      graphcore::print(console, "        ");
      if (named)
        graphcore::print(console, " %8s;", image_name.c_str());
      else
        graphcore::print(console, "          ");
    } else if (named) {
      graphcore::print(console, " %s;", image_name.c_str());
    }
    graphcore::print(console, " using %s", name.c_str());
    int r = percent(request.column_percent), s = percent(request.row_percent);
    // Equal percentages print once; otherwise rows come first, so 50 for rows and 80 for columns
    // shows as (50/80 %).
    if (r != 100 || s != 100) {
      if (r == s)
        graphcore::print(console, " (%d%%)", r);
      else
        graphcore::print(console, " (%d/%d %%)", s, r);
    }
    if (percent(request.text_percent) != 100)
      graphcore::print(console, " [text %d%%]", percent(request.text_percent));
  }
  if (several) graphcore::print(console, "\n");
  return 0;
}

}  // namespace rastik
