// Layout helpers: rectangular regions of the frame with their character
// size, cut into strips for titles, labels and ticks.
#pragma once

#include <string_view>

#include "korex/graph/picture.h"

namespace korex {

struct Region {
  int top = 0, left = 0, bottom = 0, right = 0;
  int char_height = 0, char_width = 0;
  bool vertical = false;  // text in this region reads upward
};

enum Side : int { kTop = 0, kLeft = 1, kBottom = 2, kRight = 3 };

// The whole frame with character size R*textsize/2500 by C*textsize/7200;
// with `caption` a strip of R*298/10000 rows is cut from the bottom (its
// characters R*10/336 by C*10/963).
void make_region(Region& region, Region* caption, int rows, int columns, int textsize);
// The outermost `amount` units on `side` go to strip, the remainder to
// rest; both keep the region's character size and flag. strip or rest may
// be the region itself.
void cut_strip(const Region& region, int side, int amount, Region* strip, Region* rest);
void scale_characters(Region& region, int percent);
// Puts a label in the region: horizontal regions on the baseline 215/1000
// of a character above the bottom edge, vertical ones 215/1000 left of the
// right edge reading upward; alignment -1 start, 0 centre, 1 end.
bool place_label(Picture& picture, const Region& region, std::string_view text, int alignment);

}  // namespace korex
