/*
 * Converts the frame buffer to RGB one row at a time and writes it through libpng, or just returns
 * -1 in a build without it.
 */
#include "korex/graph/png_writer.h"

#include <cstdio>
#include <vector>

#ifdef KOREX_HAVE_PNG
#include <png.h>
#endif

namespace korex {

#ifdef KOREX_HAVE_PNG
int write_png(const FrameBuffer& f, const std::string& native_name) {
  if (f.empty()) return -1;
  std::FILE* out = std::fopen(native_name.c_str(), "wb");
  if (out == nullptr) return -1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    // Accepts null for whichever structure was not created.
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return -1;
  }
  // Allocated before setjmp, so that a jump back does not bypass its construction or destruction.
  std::vector<png_byte> row(size_t(f.width) * 3);
  // libpng reports errors by a long jump back here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    // A failed write leaves no partial picture behind.
    std::remove(native_name.c_str());
    return -1;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, png_uint_32(f.width), png_uint_32(f.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) adapter_rgb(f.adapter, f.at(x, y), &row[size_t(x) * 3]);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes the last buffered bytes, so a full disk may show only here.
  return std::fclose(out) == 0 ? 0 : -1;
}
#else
int write_png(const FrameBuffer&, const std::string&) { return -1; }
#endif

}  // namespace korex
