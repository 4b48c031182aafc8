/*
 * Encodes a frame buffer as sixel text: a header with the size, the palette of the colours in use,
 * then bands of six rows. Within a band each colour is sent as its own pass over the columns.
 */
#include "korex/graph/sixel.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace korex {

namespace {

void put_run(std::string& out, int count, char c) {
  // A repeat such as !4~ takes three characters, so it only saves space from four on.
  if (count >= 4) {
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "!%d", count);
    out.append(buf, size_t(n));
    out += c;
  } else {
    out.append(size_t(count), c);
  }
}

}  // namespace

void encode_sixel(const FrameBuffer& f, std::string& out) {
  const int w = f.width, h = f.height;
  char buf[64];
  // P2 = 1: pixels not painted keep the terminal's background; all are painted.
  int n = std::snprintf(buf, sizeof buf, "\x1bP0;1;0q\"1;1;%d;%d", w, h);
  out.append(buf, size_t(n));
  bool used[256] = {};
  for (uint8_t p : f.pixels) used[p] = true;
  for (int c = 0; c < 256; ++c) {
    if (!used[c]) continue;
    uint8_t rgb[3];
    adapter_rgb(f.adapter, c, rgb);
    // Sixel colour parts run from 0 to 100, so 170 becomes 66.
    n = std::snprintf(buf, sizeof buf, "#%d;2;%d;%d;%d", c, rgb[0] * 100 / 255, rgb[1] * 100 / 255, rgb[2] * 100 / 255);
    out.append(buf, size_t(n));
  }
  // Per band of six rows: for every colour in it, the column masks.
  std::vector<uint8_t> masks(size_t(256) * size_t(w));
  std::vector<int> colours;
  for (int top = 0; top < h; top += 6) {
    colours.clear();
    bool present[256] = {};
    // The last band may be shorter: a height of 200 leaves 2 rows.
    int rows = h - top < 6 ? h - top : 6;
    for (int r = 0; r < rows; ++r) {
      const uint8_t* row = &f.pixels[size_t(top + r) * size_t(w)];
      for (int x = 0; x < w; ++x) {
        uint8_t c = row[x];
        if (!present[c]) {
          present[c] = true;
          colours.push_back(c);
          // Clearing a colour's masks at its first pixel in the band avoids wiping all 256 sets.
          std::memset(&masks[size_t(c) * size_t(w)], 0, size_t(w));
        }
        masks[size_t(c) * size_t(w) + size_t(x)] |= uint8_t(1u << r);
      }
    }
    for (size_t k = 0; k < colours.size(); ++k) {
      int c = colours[k];
      n = std::snprintf(buf, sizeof buf, "#%d", c);
      out.append(buf, size_t(n));
      const uint8_t* m = &masks[size_t(c) * size_t(w)];
      // Trailing empty columns need not be sent.
      int end = w;
      while (end > 0 && m[end - 1] == 0) --end;
      int x = 0;
      while (x < end) {
        int run = 1;
        while (x + run < end && m[x + run] == m[x]) ++run;
        // Bit 0 is the top row; rows 0 and 2 give mask 5 and the character 68, D.
        put_run(out, run, char(63 + m[x]));
        x += run;
      }
      // $ returns to the left edge for the next colour, - moves down to the next band.
      out += k + 1 < colours.size() ? '$' : '-';
    }
  }
  out += "\x1b\\";
}

}  // namespace korex
