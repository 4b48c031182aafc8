// The named-block store: every named object that lives between commands
// (macros, programs, labels, estimation results, saved command lines) is a
// block keyed by (name, kind). New blocks go below the lowest one and walks
// run upward, so the newest block of a name and kind is found first.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/memory.h"

namespace korex {

enum BlockKind : int {
  kBlockValueLabels = 1,
  kBlockMacro = 2,
  kBlockEstimates = 5,
  kBlockVariableLabel = 6,
  kBlockProgram = 7,
  kBlockMenuValues = 8,
  kBlockSavedLine = 12,
  kBlockHiddenMacroBase = 1000,  // 1000 + d: a macro hidden while level d runs
};

// A block handle: its paragraph within the store, or kNoBlock.
using BlockId = int32_t;
constexpr BlockId kNoBlock = -1;

constexpr int kBlockHeaderBytes = 14;
constexpr int kParagraph = 16;

// Paragraphs a block of `data_bytes` occupies, header included.
constexpr int block_paragraphs(int data_bytes) { return (data_bytes + kBlockHeaderBytes + 15) / kParagraph; }

class BlockStore {
 public:
  // `capacity_paragraphs`: the room the store may grow into.
  explicit BlockStore(int capacity_paragraphs = 0);
  void reset(int capacity_paragraphs);

  // Asked before a block is added or after one is freed (conventional memory):
  // the data set recomputes its observation capacity from the paragraphs the
  // store leaves free. Returns false when the block must be refused.
  // Arguments: the store's paragraph count after the change.
  std::function<bool(int used_paragraphs)> on_grow;
  std::function<void(int used_paragraphs)> on_shrink;
  // Prints "Insufficient memory for <name>" when a creation is refused; set by
  // the interpreter so the store itself stays free of console code.
  std::function<void(std::string_view name)> report_no_room;

  BlockId find(std::string_view name, int kind) const;
  // Creates a block whose data are `data_bytes` long (not initialised).
  // Returns kNoBlock after printing the failure message.
  BlockId create(std::string_view name, int kind, int length, int data_bytes);
  void remove(BlockId b);  // kNoBlock is ignored

  void read(BlockId b, int offset, void* dest, int bytes) const;
  void write(BlockId b, int offset, const void* src, int bytes);
  uint8_t* data(BlockId b);
  const uint8_t* data(BlockId b) const;
  int data_bytes(BlockId b) const;  // room in the block (paragraphs*16 - header)
  int length(BlockId b) const;
  int kind(BlockId b) const;
  const char* name(BlockId b) const;  // NUL-terminated copy held in the header
  void set_length(BlockId b, int length);
  void change_kind(BlockId b, int kind);
  void change_name(BlockId b, std::string_view name);

  // Next block upward after `prev` (kNoBlock starts at the lowest = newest)
  // whose kind matches (`any_kind` true matches all). Returns kNoBlock at the top.
  BlockId next(BlockId prev, int kind, bool any_kind = false) const;

  int used_paragraphs() const { return used_; }
  int capacity_paragraphs() const { return capacity_; }
  // Place of a block for diagnostics (paragraph offset from the top).
  int place(BlockId b) const { return b; }

 private:
  struct Header {
    uint16_t paragraphs;
    uint16_t kind;
    uint16_t length;
    char name[8];
  };
  // Blocks are kept newest first in one byte vector addressed by paragraph
  // counted from the top of the store; a BlockId is the paragraph of the
  // block's header measured from the bottom of the live area.
  // capacity_*16 bytes, block at paragraph p at p*16: zero pages from the
  // system, of which only those the blocks reach are ever touched.
  platform::LargeBlock bytes_;
  int capacity_ = 0;
  int used_ = 0;  // paragraphs in use; the lowest block starts at capacity_-used_
  Header* header(BlockId b) { return reinterpret_cast<Header*>(&bytes_[size_t(b) * kParagraph]); }
  const Header* header(BlockId b) const { return reinterpret_cast<const Header*>(&bytes_[size_t(b) * kParagraph]); }
};

}  // namespace korex
