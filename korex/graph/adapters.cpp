#include "korex/graph/adapters.h"

namespace korex {

namespace {

// Codes 1-9 in order.
constexpr Adapter kAdapters[] = {
    {1, -1, 0, 0, 0, false},       // no graphics: screen output suppressed
    {2, 6, 640, 200, 2, false},    // two colours
    {3, 6, 640, 200, 2, false},
    {4, 0x0E, 640, 200, 16, false},
    {5, 0x0F, 640, 350, 2, true},  // monochrome
    {6, 0x10, 640, 350, 16, false},
    {7, -1, 720, 348, 2, true},    // Hercules graphics, programmed through its ports
    {8, 0x12, 640, 480, 16, false},
    {9, 0x0F, 640, 350, 2, true},
};

// The sixteen colours of the colour adapters.
constexpr uint8_t kColours16[16][3] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};

}  // namespace

const Adapter& adapter_for(int code) {
  if (code < 1 || code > 9) code = kDefaultAdapter;
  return kAdapters[code - 1];
}

void adapter_rgb(const Adapter& a, int index, uint8_t rgb[3]) {
  const uint8_t* c = kColours16[0];
  if (a.colours == 16) c = kColours16[index & 15];
  else if (index != 0) c = kColours16[15];
  rgb[0] = c[0];
  rgb[1] = c[1];
  rgb[2] = c[2];
}

int adapter_colour(const Adapter& a, int pen_colour) {
  if (a.colours == 16) return pen_colour & 15;
  return pen_colour != 0 ? 1 : 0;
}

}  // namespace korex
