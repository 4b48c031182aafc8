// Tokenizer for the dot-matrix utility's command line and device files.
//
// A token is read up to a byte of the delimiter set. Blanks before the token
// are skipped and blanks inside it dropped; a slash-star comment (nesting to
// depth 6) is removed entirely, so a comment between two letters joins them;
// quoted parts are taken whole, quotes included; every carriage return counts
// a line, wherever it occurs. Data without any carriage return (text written
// with line feeds alone) count their line feeds instead.
#pragma once

#include <bitset>
#include <string>
#include <string_view>

#include "graphcore/byte_reader.h"

namespace graphcore {

inline constexpr int kNoDelimiter = -1;   // the token filled the buffer
inline constexpr int kCommentDepthLimit = 6;
inline constexpr std::size_t kCommandLineTokenCapacity = 80;  // the old limit; see scan_command_line
inline constexpr std::size_t kDeviceFileTokenCapacity = 255;

struct DelimiterSet {
  std::bitset<256> bytes;
  // The listed characters; the end-of-data byte is added separately when a
  // context accepts it.
  static DelimiterSet of(std::string_view chars, bool end_of_data);
  bool has(int byte) const { return byte >= 0 && byte < 256 && bytes.test(static_cast<std::size_t>(byte)); }
};

struct Tokenizer {
  ByteReader* reader = nullptr;
  std::size_t capacity = kDeviceFileTokenCapacity;
  std::string token;
  int delimiter = kNoDelimiter;  // the byte that ended the last token
  unsigned line = 1;
  int depth = 0;                 // comment nesting
  int line_end = '\r';           // the byte that counts a line
};

void start_tokenizer(Tokenizer& tokenizer, ByteReader& reader, std::size_t capacity);

// Reads the next token. Returns 0, or kPrematureEndCode when the data ran
// out (for example inside a comment or a quote). A token of capacity bytes
// ends with kNoDelimiter; the rest follows in the next token.
int next_token(Tokenizer& tokenizer, const DelimiterSet& delimiters);

}  // namespace graphcore
