/*
 * Fits a graph frame, or a window of it, to the plotter's image area with one linear map per axis.
 * Transform::set must run before map, because the default scale of 0 sends all points to one
 * place.
 */
#include "vectik/transform.h"

namespace vectik {
namespace {

// Keeps products of hostile graph values inside the int range.
int to_int(double v) {
  // Clamping comes before the cast, which is undefined for values an int cannot hold.
  if (v > 1e9) v = 1e9;
  if (v < -1e9) v = -1e9;
  return static_cast<int>(v);
}

}  // namespace

int AxisMap::map(int v) const {
  int mapped = to_int(v * scale + offset + 0.5);
  // Mirroring precedes the origin, so the origin shift itself is not reversed.
  if (mirror) mapped = extent - mapped;
  return mapped + origin;
}

void Transform::set(const Description& d, int rows, int columns, int r1, int c1, int r2, int c2,
                    int vertical_percent, int horizontal_percent) {
  frame = {rows, columns};
  int lo[2] = {r1, c1};
  int hi[2] = {r2, c2};
  int percent[2] = {vertical_percent != 0 ? vertical_percent : 100,
                    horizontal_percent != 0 ? horizontal_percent : 100};
  int mirror_bits = d.list(kOrientation)[1];
  for (int a = 0; a < 2; ++a) {
    AxisMap& m = axis[a];
    // An empty frame extent would divide by zero; it maps as an extent of 1.
    double extent_r = frame[a] != 0 ? frame[a] : 1;
    double n = d.image[a];
    double s = (n - 1) / extent_r;
    m.offset = lo[a] * s;
    // With an extent of 100 and an image of 1001, s is 10; a window from 20 to 70 gives offset 200
    // and scale 5.
    m.scale = (hi[a] - lo[a]) / extent_r * s;
    m.unresized_scale = m.scale;
    m.extent = d.image[a];
    m.percent = percent[a];
    if (percent[a] != 100) {
      m.scale = m.scale * percent[a] / 100;
      m.extent = to_int(n * percent[a] / 100 + 0.5);
    }
    m.mirror = (mirror_bits & (1 << a)) != 0;
    m.origin = d.origin[a];
  }
}

int Transform::row_length(int v) const { return to_int(v * axis[0].scale); }

}  // namespace vectik
