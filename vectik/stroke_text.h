// Stroke-font text for plotters without usable hardware text: the shared
// font laid out in frame units and handed over as line segments.
#pragma once

#include <functional>
#include <string_view>

namespace vectik {

struct StrokeTextRequest {
  int rows = 0;       // frame extents (they set the extra spacing)
  int columns = 0;
  int height = 0;     // character size in frame units
  int width = 0;
  int row = 0;        // anchor on the base line
  int column = 0;
  bool vertical = false;
  int alignment = -1;  // -1 start, 0 centre, other values end at the anchor
  std::string_view text;
  bool word_mark = false;  // draw the product's word mark instead of text
};

using LineCallback = std::function<void(int r1, int c1, int r2, int c2)>;

void draw_stroke_text(const StrokeTextRequest& request, const LineCallback& line);
// Width of the word mark, horizontal, in frame units.
int word_mark_width(int rows, int columns, int height, int width);

}  // namespace vectik
