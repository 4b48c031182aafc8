#include "korex/graph/graph.h"
#include "korex/interp/interp.h"
namespace korex {
int draw_character_plot(Interp&) { return 0; }
}  // namespace korex
