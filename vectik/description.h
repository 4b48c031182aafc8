// The plotter description: 38 fields read by position from a text file.
//
// Each non-blank line fills the next field. "*" starts a comment anywhere.
// A field is parsed as text, a command string (quoted bytes and decimal
// byte values), a number list or a digit list. After reading, the derived
// geometry is computed and every command template is checked against what
// its field may take for the description's device kind.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "vectik/byte_source.h"

namespace vectik {

// Field numbers are the line numbers of the file.
enum Field : int {
  kHeader = 1,
  kDescriptionText,
  kOutputName,
  kOutputExtension,
  kInit,
  kEndPlot,
  kMove,
  kCircle,
  kBoxFill,         // kind 1: rectangle fill; kind 2: text position
  kWedge,           // kind 1: pie wedge; kind 2: first byte ends a text
  kText,
  kPenUp,
  kPenDown,
  kPenSelect,       // kind 2: bytes 2 and 3 are the pen-state codes
  kLineWidth,
  kVerticalChar,
  kXtra,
  kPageEject,
  kAbort,
  kScale,           // 20
  kClipLimits,
  kCharGrid,
  kOrigin,
  kImageArea,
  kTextOffset,
  kOrientation,
  kPieAngle,
  kSymbolSizes,     // 28
  kShade0,          // 29..32
  kShade1,
  kShade2,
  kShade3,
  kHatchSpacing,    // 33
  kHatchAngle,
  kPenMap,          // 35
  kPenWidths,
  kWidthRatio,
  kDevice,          // 38
  kFieldCount = 38
};

enum class ParseType { text, command, numbers, digits };

struct FieldRow {
  int capacity;      // bytes, terminator included for text and commands
  ParseType type;
  bool repeat;       // missing list values repeat the last one given
};

// Order matters: row i describes line i + 1.
inline constexpr FieldRow kFieldRows[kFieldCount] = {
    {10, ParseType::text, true},     {64, ParseType::text, true},
    {20, ParseType::text, true},     {20, ParseType::text, true},
    {80, ParseType::command, true},  {80, ParseType::command, true},
    {40, ParseType::command, true},  {40, ParseType::command, true},
    {40, ParseType::command, true},  {40, ParseType::command, true},
    {20, ParseType::command, true},  {20, ParseType::command, true},
    {20, ParseType::command, true},  {20, ParseType::command, true},
    {25, ParseType::command, true},  {20, ParseType::command, true},
    {20, ParseType::command, true},  {40, ParseType::command, true},
    {10, ParseType::command, true},  {4, ParseType::numbers, true},
    {4, ParseType::numbers, true},   {4, ParseType::numbers, true},
    {4, ParseType::numbers, true},   {4, ParseType::numbers, true},
    {4, ParseType::numbers, true},   {4, ParseType::numbers, true},
    {4, ParseType::numbers, true},   {14, ParseType::numbers, true},
    {20, ParseType::command, true},  {20, ParseType::command, true},
    {20, ParseType::command, true},  {20, ParseType::command, true},
    {8, ParseType::numbers, true},   {8, ParseType::numbers, true},
    {20, ParseType::digits, true},   {20, ParseType::digits, true},
    {4, ParseType::numbers, true},   {6, ParseType::numbers, false},
};

inline constexpr std::string_view kHeaderText = "VECTIK2.0";

// Capability flags (third value of line 38).
inline constexpr int kHatchFill = 1;
inline constexpr int kPolygonCircles = 2;
inline constexpr int kStrokeText = 4;

struct Description {
  std::array<std::string, kFieldCount + 1> strings;          // text and command fields
  std::array<std::array<int, 10>, kFieldCount + 1> values{};  // list fields
  bool init_is_include = false;
  std::string include_name;  // line 5 after "#include"

  // Derived once after reading.
  std::array<int, 2> clip{};    // largest coordinate that may be drawn
  std::array<int, 2> image{};   // image area in plotter units
  std::array<int, 2> origin{};  // added to every coordinate
  std::array<int, 2> cell{};    // default character cell in plotter units
  int dot_size = 0;             // set by the "*" option: 0 none, -1 from the pen

  const std::string& text(Field f) const { return strings[f]; }
  const std::array<int, 10>& list(Field f) const { return values[f]; }
  int kind() const { return values[kDevice][0]; }
  int pen_count() const { return values[kDevice][1]; }
  int flags() const { return values[kDevice][2]; }
};

// Results of read_description.
inline constexpr int kDescriptionInvalid = 98;   // "Device file is invalid or obsolete"
inline constexpr int kDescriptionTruncated = 99; // the data ended before line 38

// Reads all 38 lines, checks the header and the templates and computes the
// derived values. Returns 0, kDescriptionInvalid or kDescriptionTruncated.
int read_description(ByteSource& in, Description& d);

// Parses one field's text (comments already removed) into d. Returns 0 or -1.
int parse_field(int line, std::string_view text, Description& d);

// The list parsers, also used for the command-line overrides. Fill count
// values; missing ones repeat the last given (or stay 0 when repeat is
// false). Return 0 or -1.
// Number items have at most max_digits digits.
int parse_number_list(std::string_view text, int count, bool repeat, int* values,
                      int max_digits = 5);
int parse_digit_list(std::string_view text, int count, int* values);

// Recomputes clip, image, origin and cell from the fields.
void derive_values(Description& d);

// 0 when every command template of d takes only what its field supplies
// for d's device kind, -1 otherwise.
int check_templates(const Description& d);

}  // namespace vectik
