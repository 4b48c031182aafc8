/*
 * Computes regions in integer frame units and places text in them. make_region yields the whole
 * frame, cut_strip divides it step by step with the character size carried along, and place_label
 * turns a region into a text position.
 */
#include "korex/graph/layout.h"

namespace korex {

void make_region(Region& region, Region* caption, int rows, int columns, int textsize) {
  region = Region{0, 0, rows, columns, rows * textsize / 2500, columns * textsize / 7200, false};
  if (caption == nullptr) return;
  cut_strip(region, kBottom, rows * 298 / 10000, caption, &region);
  // Set after the cut, since cut_strip overwrites the caption with a copy of the region, character
  // size included.
  caption->char_height = rows * 10 / 336;
  caption->char_width = columns * 10 / 963;
}

void cut_strip(const Region& region, int side, int amount, Region* strip, Region* rest) {
  // Working on copies lets strip or rest point at region itself, as make_region does.
  Region s = region, r = region;
  switch (side) {
    case kTop: s.bottom = region.top + amount; r.top = s.bottom; break;
    case kLeft: s.right = region.left + amount; r.left = s.right; break;
    case kBottom: s.top = region.bottom - amount; r.bottom = s.top; break;
    default: s.left = region.right - amount; r.right = s.left; break;
  }
  if (strip) *strip = s;
  if (rest) *rest = r;
}

void scale_characters(Region& region, int percent) {
  region.char_height = region.char_height * percent / 100;
  region.char_width = region.char_width * percent / 100;
}

bool place_label(Picture& picture, const Region& region, std::string_view text, int alignment) {
  int lift = region.char_height * 215 / 1000;
  if (!region.vertical) {
    int c = alignment < 0 ? region.left : alignment > 0 ? region.right : (region.left + region.right) / 2;
    picture.text_size(region.char_height, region.char_width);
    return picture.text(text, region.bottom - lift, c, 0, alignment);
  }
  int r = alignment < 0 ? region.bottom : alignment > 0 ? region.top : (region.top + region.bottom) / 2;
  // The two sizes change places here because the text runs along the rows.
  picture.text_size(region.char_width, region.char_height);
  return picture.text(text, r, region.right - lift, 1, alignment);
}

}  // namespace korex
