/*
 * Packs variable-sized blocks against the high end of one buffer, so the live area runs from
 * paragraph capacity_ - used_ up to capacity_. create extends it downward and remove closes the
 * gap by shifting the younger blocks up, which changes their ids while older blocks keep theirs.
 * Walks step from header to header by the paragraph count stored in each.
 */
#include "korex/interp/blockstore.h"

#include <algorithm>
#include <new>

namespace korex {

BlockStore::BlockStore(int capacity_paragraphs) { reset(capacity_paragraphs); }

void BlockStore::reset(int capacity_paragraphs) {
  capacity_ = capacity_paragraphs;
  used_ = 0;
  bytes_ = platform::allocate_large_block(size_t(capacity_) * kParagraph);
  if (!bytes_) throw std::bad_alloc();
}

// An id fetched with next(b) before remove(b) stays valid, because removal moves just the blocks
// below b.
BlockId BlockStore::next(BlockId prev, int kind, bool any_kind) const {
  BlockId b = prev == kNoBlock ? capacity_ - used_ : prev + header(prev)->paragraphs;
  for (; b < capacity_; b += header(b)->paragraphs)
    if (any_kind || header(b)->kind == kind) return b;
  return kNoBlock;
}

// A header holds 8 name bytes, without a NUL when all are used, hence strnlen and the early
// return.
BlockId BlockStore::find(std::string_view name, int kind) const {
  if (name.size() > 8) return kNoBlock;
  for (BlockId b = capacity_ - used_; b < capacity_; b += header(b)->paragraphs) {
    const Header* h = header(b);
    if (h->kind != kind) continue;
    if (std::string_view(h->name, strnlen(h->name, 8)) == name) return b;
  }
  return kNoBlock;
}

// 20 data bytes take (20+14+15)/16 = 3 paragraphs. The size must stay below 65536 to fit the
// 16-bit header field, and on_grow is asked last, before anything changes.
BlockId BlockStore::create(std::string_view name, int kind, int length, int data_bytes) {
  int size = block_paragraphs(std::max(0, data_bytes));
  bool fits = used_ + size <= capacity_ && size < 65536;
  if (fits && on_grow) fits = on_grow(used_ + size);
  if (!fits) {
    if (report_no_room) report_no_room(name);
    return kNoBlock;
  }
  used_ += size;
  BlockId b = capacity_ - used_;
  Header* h = header(b);
  h->paragraphs = uint16_t(size);
  h->kind = uint16_t(kind);
  h->length = uint16_t(length);
  std::memset(h->name, 0, 8);
  std::memcpy(h->name, name.data(), std::min<size_t>(name.size(), 8));
  return b;
}

// With capacity 100, 10 used and a 2-paragraph block at 94, paragraphs 90-93 move to 92-95 and
// used_ becomes 8.
void BlockStore::remove(BlockId b) {
  if (b == kNoBlock) return;
  // Read before the move, which can overwrite this header.
  int size = header(b)->paragraphs;
  int low = capacity_ - used_;
  // Every younger block moves up over the freed paragraphs.
  std::memmove(&bytes_[size_t(low + size) * kParagraph], &bytes_[size_t(low) * kParagraph],
               size_t(b - low) * kParagraph);
  used_ -= size;
  if (on_shrink) on_shrink(used_);
}

void BlockStore::read(BlockId b, int offset, void* dest, int n) const {
  std::memcpy(dest, data(b) + offset, size_t(n));
}

void BlockStore::write(BlockId b, int offset, const void* src, int n) {
  std::memcpy(data(b) + offset, src, size_t(n));
}

uint8_t* BlockStore::data(BlockId b) { return &bytes_[size_t(b) * kParagraph + kBlockHeaderBytes]; }
const uint8_t* BlockStore::data(BlockId b) const { return &bytes_[size_t(b) * kParagraph + kBlockHeaderBytes]; }
int BlockStore::data_bytes(BlockId b) const { return header(b)->paragraphs * kParagraph - kBlockHeaderBytes; }
int BlockStore::length(BlockId b) const { return header(b)->length; }
int BlockStore::kind(BlockId b) const { return header(b)->kind; }

// The next call on the same thread overwrites the buffer, so copy one name before asking for
// another.
const char* BlockStore::name(BlockId b) const {
  static thread_local char buf[9];
  std::memcpy(buf, header(b)->name, 8);
  buf[8] = 0;
  return buf;
}

void BlockStore::set_length(BlockId b, int length) { header(b)->length = uint16_t(length); }
void BlockStore::change_kind(BlockId b, int kind) { header(b)->kind = uint16_t(kind); }
void BlockStore::change_name(BlockId b, std::string_view name) {
  std::memset(header(b)->name, 0, 8);
  std::memcpy(header(b)->name, name.data(), std::min<size_t>(name.size(), 8));
}

}  // namespace korex
