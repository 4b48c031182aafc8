// The stroke font: every character a list of straight strokes in a
// 255-unit cell, drawn the same way by the printer and plotter renderers.
//
// Glyph encoding: a width byte, then (x, y) pairs; x runs across the cell
// from 0 to 255 (one character width), y down from 0 (top) to 255, the base
// line at 200, the x-height at 48, descenders below 200. The pair (255, 255)
// lifts the pen. Codes 32-130 have glyphs (127-130 the word mark); any other
// code draws as a blank.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace graphcore {

inline constexpr int kStrokeFontFirst = 32;
inline constexpr int kStrokeFontLast = 130;
inline constexpr int kStrokeFontGlyphs = 99;
inline constexpr int kStrokeFontBytes = 2293;
inline constexpr int kPenUpMark = 255;
inline constexpr int kBaseLine = 200;
inline constexpr int kCellUnits = 255;

// Glyph of code ch: kStrokeFontData[kStrokeFontIndex[ch - 32]] up to
// kStrokeFontIndex[ch - 31].
extern const std::uint16_t kStrokeFontIndex[kStrokeFontGlyphs + 1];
extern const std::uint8_t kStrokeFontData[kStrokeFontBytes];

// The word mark, drawn tight (no extra spacing) as the logo.
inline constexpr unsigned char kWordMark[] = {127, 128, 129, 130};
inline constexpr std::string_view kWordMarkText{"\x7f\x80\x81\x82", 4};

struct GlyphData {
  int width = 0;                        // the width byte
  const std::uint8_t* pairs = nullptr;  // (x, y) pairs, pen-up marks included
  int pair_count = 0;
};
// The glyph of a character code (anything outside 32-130 gives the blank).
GlyphData glyph_data(int code);

// The frame extents and the character size (height in row units, width in
// column units) a text is set with.
struct TextMetrics {
  int frame_rows = 0;
  int frame_columns = 0;
  int height = 0;
  int width = 0;
};

// The extra spacing added to every width byte of codes up to 126.
int extra_spacing(const TextMetrics& metrics, bool vertical);

struct GlyphPoint {
  int row = 0;  // frame-unit offsets from the glyph's start on the base line
  int column = 0;
  bool pen_down = false;  // joined to the point before
};

// The points of one glyph and its advance, in frame units.
int glyph_points(int code, bool vertical, const TextMetrics& metrics, std::vector<GlyphPoint>& points);
// The text's length along its direction, rounded once for the whole string.
int text_width(std::string_view text, bool vertical, const TextMetrics& metrics);

class StrokeSink {
 public:
  virtual ~StrokeSink() = default;
  // One stroke, in frame units.
  virtual void line(int r1, int c1, int r2, int c2) = 0;
  // Polled between characters; true stops the text (default: the break flag).
  virtual bool stop_requested();
};

// Draws text anchored at (row, column) on its base line: direction 0 left
// to right, anything else upward; alignment -1 starts at the anchor, 0
// centres on it, anything else ends at it.
void draw_text(StrokeSink& sink, int row, int column, int direction, int alignment,
               std::string_view text, const TextMetrics& metrics);

// Character sizes of the dot-matrix renderer.
struct CharacterSize {
  int height = 0;
  int width = 0;
};
// The default for a frame (set by the frame and every window record).
CharacterSize default_character_size(int frame_rows, int frame_columns);
// A text-size record (h, w) under the image's text percentage; the size
// stays when (h, w) equals the current size. Pass 100 while drawing the logo.
CharacterSize apply_text_size(CharacterSize current, int height, int width, int text_percent);

}  // namespace graphcore
