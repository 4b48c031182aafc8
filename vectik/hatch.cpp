/*
 * Cuts a family of parallel lines with a polygon's edges and appends the inner pieces as segments.
 * Each point is seen as a distance t along the lines' normal and a position u along their
 * direction; a hatch line is one fixed t.
 */
#include "vectik/hatch.h"

#include <algorithm>
#include <cmath>

namespace vectik {

void hatch_polygon(std::span<const Point> polygon, double angle_turns, int spacing, Point limit,
                   std::vector<Segment>& out) {
  if (polygon.size() < 3) return;
  if (spacing < 1) spacing = 1;
  const double kTwoPi = 6.283185307179586;
  double theta = angle_turns * kTwoPi;
  // Direction of the lines (dx along the second axis, dy along the first)
  // and their normal.
  double dx = std::cos(theta), dy = std::sin(theta);
  double nx = -dy, ny = dx;
  double lo = 1e300, hi = -1e300;
  for (const Point& p : polygon) {
    // Here x is the second coordinate and y the first.
    double t = p.second * nx + p.first * ny;
    lo = std::min(lo, t);
    hi = std::max(hi, t);
  }
  double box_lo = 1e300, box_hi = -1e300;
  for (int corner = 0; corner < 4; ++corner) {
    double x = (corner & 1) ? limit.second : 0;
    double y = (corner & 2) ? limit.first : 0;
    box_lo = std::min(box_lo, x * nx + y * ny);
    box_hi = std::max(box_hi, x * nx + y * ny);
  }
  lo = std::max(lo, box_lo);
  hi = std::min(hi, box_hi);
  if (lo > hi) return;
  // With lo 12, hi 47 and spacing 10, k runs from 2 to 4, giving lines at 20, 30 and 40.
  long first = static_cast<long>(std::ceil(lo / spacing));
  long last = static_cast<long>(std::floor(hi / spacing));
  bool forward = true;
  std::vector<double> cuts;
  for (long k = first; k <= last; ++k) {
    double t = static_cast<double>(k) * spacing;
    cuts.clear();
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const Point& a = polygon[i];
      const Point& b = polygon[(i + 1) % polygon.size()];
      double ta = a.second * nx + a.first * ny;
      double tb = b.second * nx + b.first * ny;
      // Half-open rule: each crossing counted once, horizontal edges never.
      if ((ta <= t && tb > t) || (tb <= t && ta > t)) {
        // The test above guarantees that ta and tb differ, so the division is defined.
        double f = (t - ta) / (tb - ta);
        double x = a.second + f * (b.second - a.second);
        double y = a.first + f * (b.first - a.first);
        cuts.push_back(x * dx + y * dy);
      }
    }
    if (cuts.size() < 2) continue;
    std::sort(cuts.begin(), cuts.end());
    // Sorted cuts pair up as entry and exit, so a concave polygon can give several segments on one
    // line.
    for (std::size_t i = 0; i + 1 < cuts.size(); i += 2) {
      double u0 = forward ? cuts[i] : cuts[i + 1];
      double u1 = forward ? cuts[i + 1] : cuts[i];
      auto at = [&](double u) {
        double x = t * nx + u * dx;
        double y = t * ny + u * dy;
        return Point{static_cast<int>(std::lround(y)), static_cast<int>(std::lround(x))};
      };
      out.push_back({at(u0), at(u1)});
      // Flips per segment, not per line.
      forward = !forward;
    }
  }
}

}  // namespace vectik
