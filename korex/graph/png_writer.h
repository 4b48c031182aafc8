// PNG files of the frame buffer (through libpng), to look at and compare
// pictures.
#pragma once

#include <string>

#include "korex/graph/frame_buffer.h"

namespace korex {

// Writes the frame as an 8-bit RGB PNG file. Returns 0, or -1 when the file
// cannot be written (or korex was built without libpng).
int write_png(const FrameBuffer& frame, const std::string& native_name);

}  // namespace korex
