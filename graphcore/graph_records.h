// The graph file format: header bytes and drawing record codes. Shared by
// the writer in the interpreter and the readers in the utilities.
#pragma once

#include <cstdint>

namespace graphcore {

// Header: three identifying bytes, the byte-order byte, a reserved zero,
// then the frame extents (rows, columns) as words.
inline constexpr std::uint8_t kGraphMagic[3] = {0x81, 0x84, 0x01};
inline constexpr std::uint8_t kLeastSignificantFirst = 2;  // byte-order byte
inline constexpr std::uint8_t kMostSignificantFirst = 1;   // any other value

// Record codes (never renumbered).
inline constexpr std::uint8_t kRecordEnd = 0x0F;
inline constexpr std::uint8_t kRecordWindow = 0x10;
inline constexpr std::uint8_t kRecordSymbol = 0x20;        // 0x20-0x2F: + symbol number
inline constexpr std::uint8_t kRecordLine = 0x30;
inline constexpr std::uint8_t kRecordText = 0x40;
inline constexpr std::uint8_t kRecordTextSize = 0x41;
inline constexpr std::uint8_t kRecordSizedSymbol = 0x50;   // 0x50-0x5F: + symbol number
inline constexpr std::uint8_t kRecordShadedBox = 0x60;
inline constexpr std::uint8_t kRecordPieSlice = 0x68;
inline constexpr std::uint8_t kRecordPen = 0x70;

// Plotting symbols, by number; the option letters name them in this order.
inline constexpr char kSymbolLetters[] = ".OSTodp";
inline constexpr int kSymbolDot = 0;
inline constexpr int kSymbolLargeCircle = 1;
inline constexpr int kSymbolSquare = 2;
inline constexpr int kSymbolTriangle = 3;
inline constexpr int kSymbolSmallCircle = 4;
inline constexpr int kSymbolDiamond = 5;
inline constexpr int kSymbolPlus = 6;
inline constexpr int kSymbolKinds = 7;  // numbers 7-15 draw nothing

// Text: alignment 0 centres, 1-127 ends the text at the point, 128-255
// (passed on as -1) starts it there. Direction 0 is left to right, any
// other value upward.
inline constexpr int kAlignStart = -1;
inline constexpr int kAlignCentre = 0;
inline constexpr int kAlignEnd = 1;

// Pie angles: 32767 units make a full turn, clockwise from straight up.
inline constexpr int kFullTurn = 32767;

}  // namespace graphcore
