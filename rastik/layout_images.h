// Pairing the graph files of the command line with the image slots of the
// chosen layout, and where each graph lands on the page in dots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphcore/options.h"
#include "graphcore/text_sink.h"
#include "rastik/device_config.h"

namespace rastik {

inline constexpr int kIllegalScaling = -1;  // "error: Illegal scaling value(s)"
inline constexpr int kNoImageCode = 207;
inline constexpr int kInputOpenCode = 31;

// An image request of the run. The id is none (has_id false), empty (take
// the next image) or a name.
struct Request {
  std::string file;
  bool has_id = false;
  std::string id;
  int row_percent = 0;  // 0 = 100
  int column_percent = 0;
  int text_percent = 0;
};

std::vector<Request> requests_from(const std::vector<graphcore::ImageRequest>& images);

// The image a request is drawn into, in dots.
struct SelectedImage {
  const Image* block = nullptr;  // nullptr: the layout's own description
  int32_t rows = 0, cols = 0;    // N_r, N_c
  int32_t row_offset = 0, col_offset = 0;
  uint8_t symbol_sizes[7] = {};
  double aspect = 1.0;
  int text_percent = 100;
  int recalc = 4;
  uint8_t yskip[4] = {}, xskip[4] = {}, xoffset[4] = {};
  Value* pensize = nullptr;      // shared with the slots that inherited it
  Value* symsize = nullptr;
};

struct ImageSequence {
  DeviceConfig* config = nullptr;
  int layout = 0;
  int last = -2;           // -2 none yet, -1 the layout's own description, else a block
  bool not_true_aspect = false;
  void restart() { last = -1; }
};

// Dots per 100 units along each axis: the layout's dpi, 100 when 0.
int32_t to_dots_rows(const DeviceConfig& config, const Layout& layout, int32_t v);
int32_t to_dots_cols(const DeviceConfig& config, const Layout& layout, int32_t v);

// Fixes clip and grid of the layout from its image length and checks the
// page against the largest percentages asked for. Prints the message and
// returns kIllegalScaling when the page would exceed 30000.
int check_layout_scaling(DeviceConfig& config, int layout, const std::vector<Request>& requests,
                         graphcore::TextSink& console);

// Selects the image for a request's id and percentages; -1 when none.
int select_image(ImageSequence& seq, const Request& request, SelectedImage& image);

// The "Building image" listing: pairs every request (ids of several
// requests become "next image" when not given), opens each graph file to
// check it, and widens the bounding box. Returns 0, kNoImageCode,
// kInputOpenCode (failed_file names the file) or graphcore::kNoBufferCode.
int list_images(ImageSequence& seq, std::vector<Request>& requests, graphcore::TextSink& console,
                int32_t* box_rows, int32_t* box_cols, std::string* failed_file);

}  // namespace rastik
