// Sixel images of the frame buffer, for terminals that show them.
#pragma once

#include <string>

#include "korex/graph/frame_buffer.h"

namespace korex {

// Appends the whole frame as one sixel image (every pixel painted, the
// background too), with a palette of the colours it uses, to out.
void encode_sixel(const FrameBuffer& frame, std::string& out);

}  // namespace korex
