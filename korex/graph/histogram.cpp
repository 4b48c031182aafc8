#include "korex/graph/graph.h"
#include "korex/interp/interp.h"
namespace korex {
int draw_histogram(Interp&, GraphOptions&) { return 0; }
}  // namespace korex
