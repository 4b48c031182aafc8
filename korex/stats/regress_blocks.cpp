// Reading and writing the estimation result blocks.
#include <cstring>

#include "korex/interp/interp.h"
#include "korex/stats/regress.h"
#include "korex/stats/block_bytes.h"

namespace korex {

namespace {

// Packs regression results into flat byte images held by the interpreter's store and reads them
// back. Each store function sizes its image, reuses a suitable block or replaces it, then writes
// the whole image at offset 0. Each load function checks the block's byte size before decoding,
// and returns false when the block is absent or too small. A block's length field carries meaning
// of its own: the form for a matrix, the number of coefficients for `_coef`. The loaders need it
// to interpret the bytes.
constexpr int kMatrixHeader = 4;

// Creates (name, kind 5) or rewrites the existing block when its shape and
// form agree; returns the block or kNoBlock after the store's message.
BlockId place_block(Interp& in, std::string_view name, int length, int bytes, int rows, int cols, int count) {
  BlockId b = in.store.find(name, kBlockEstimates);
  if (b != kNoBlock && in.store.length(b) == length && in.store.data_bytes(b) >= bytes) {
    uint8_t head[kMatrixHeader];
    in.store.read(b, 0, head, kMatrixHeader);
    uint16_t old_count;
    std::memcpy(&old_count, head, 2);
    // The dimensions and nonzero count must match as well as the form and room. A negative `rows`
    // skips that comparison.
    if (rows < 0 || (head[2] == rows && head[3] == cols && old_count == count)) return b;
  }
  in.store.remove(b);
  return in.store.create(name, kBlockEstimates, length, bytes);
}

}  // namespace

// Fields go out one by one, so struct padding never enters the image: 72 + 12 + 8 + 1 + 9 + 2 =
// 104 bytes. The order must stay identical to that in unpack_summary.
void pack_summary(const RegressSummary& s, uint8_t out[kSummaryBytes]) {
  uint8_t* p = out;
  for (double d : {s.sum_y, s.sum_y2, s.rss, s.tss, s.mss, s.s2, s.r2, s.adj_r2, s.F}) put(p, d);
  put(p, s.N);
  put(p, s.df_r);
  put(p, s.df_t);
  put(p, s.c);
  put(p, s.hascons);
  put(p, s.k);
  put(p, s.df_m);
  put(p, s.weighted);
  std::memcpy(p, s.depvar, 9);
  p += 9;
  put(p, s.step);
}

void unpack_summary(const uint8_t in[kSummaryBytes], RegressSummary* s) {
  const uint8_t* p = in;
  for (double* d : {&s->sum_y, &s->sum_y2, &s->rss, &s->tss, &s->mss, &s->s2, &s->r2, &s->adj_r2, &s->F}) get(p, d);
  get(p, &s->N);
  get(p, &s->df_r);
  get(p, &s->df_t);
  get(p, &s->c);
  get(p, &s->hascons);
  get(p, &s->k);
  get(p, &s->df_m);
  get(p, &s->weighted);
  std::memcpy(s->depvar, p, 9);
  // Terminates the name even if all nine stored bytes are nonzero.
  s->depvar[8] = 0;
  p += 9;
  get(p, &s->step);
}

bool store_summary(Interp& in, const RegressSummary& s) {
  BlockId b = in.store.find("reg", kBlockEstimates);
  if (b == kNoBlock || in.store.data_bytes(b) < kSummaryBytes) {
    in.store.remove(b);
    b = in.store.create("reg", kBlockEstimates, s.k, kSummaryBytes);
    if (b == kNoBlock) return false;
  }
  uint8_t bytes[kSummaryBytes];
  pack_summary(s, bytes);
  in.store.write(b, 0, bytes, kSummaryBytes);
  return true;
}

bool load_summary(const Interp& in, RegressSummary* s) {
  BlockId b = in.store.find("reg", kBlockEstimates);
  if (b == kNoBlock || in.store.data_bytes(b) < kSummaryBytes) return false;
  uint8_t bytes[kSummaryBytes];
  in.store.read(b, 0, bytes, kSummaryBytes);
  unpack_summary(bytes, s);
  return true;
}

bool store_matrix(Interp& in, std::string_view name, const BlockMatrix& m, int form, bool allow_sparse) {
  int count = 0;
  for (double x : m.v)
    if (x != 0) ++count;
  int full = form == kFormSymmetric ? m.rows * (m.rows + 1) / 2 : m.rows * m.cols;
  // Sparse entries cost 10 bytes (two index bytes and a double) against 8 for a full element. A
  // full 10 by 10 matrix turns sparse below 80 nonzeros.
  if (allow_sparse && 10 * count < m.rows * m.cols * 8) form = kFormSparse;
  int elements = form == kFormSparse ? count : full;
  // A symmetric 3 by 3 matrix has 6 elements and takes 4 + 48 = 52 bytes.
  int bytes = kMatrixHeader + (form == kFormSparse ? 10 : 8) * elements;
  BlockId b = place_block(in, name, form, bytes, m.rows, m.cols, count);
  if (b == kNoBlock) return false;
  std::vector<uint8_t> data(static_cast<size_t>(bytes));
  uint8_t* p = data.data();
  put(p, uint16_t(count));
  put(p, uint8_t(m.rows));
  put(p, uint8_t(m.cols));
  for (int i = 0; i < m.rows; ++i) {
    int jmax = form == kFormSymmetric ? i + 1 : m.cols;
    for (int j = 0; j < jmax; ++j) {
      if (form == kFormSparse) {
        if (m.at(i, j) == 0) continue;
        put(p, uint8_t(i));
        put(p, uint8_t(j));
      }
      put(p, m.at(i, j));
    }
  }
  in.store.write(b, 0, data.data(), bytes);
  return true;
}

bool load_matrix(const Interp& in, std::string_view name, BlockMatrix* m) {
  BlockId b = in.store.find(name, kBlockEstimates);
  if (b == kNoBlock) return false;
  int room = in.store.data_bytes(b);
  if (room < kMatrixHeader) return false;
  const uint8_t* base = in.store.data(b);
  const uint8_t* p = base;
  uint16_t count;
  uint8_t rows, cols;
  get(p, &count);
  get(p, &rows);
  get(p, &cols);
  int form = in.store.length(b);
  // Zeroes every element first, because the sparse form lists only the nonzero ones. A false
  // return after this point leaves `m` resized and possibly partly filled.
  m->resize(rows, cols);
  if (form == kFormSparse) {
    if (kMatrixHeader + 10 * int(count) > room) return false;
    for (int e = 0; e < count; ++e) {
      uint8_t i, j;
      double x;
      get(p, &i);
      get(p, &j);
      get(p, &x);
      // at() does no bounds check, so stored indices are checked before they are used.
      if (i >= rows || j >= cols) return false;
      m->at(i, j) = x;
    }
    return true;
  }
  int full = form == kFormSymmetric ? rows * (rows + 1) / 2 : rows * cols;
  if (form == kFormSymmetric && rows != cols) return false;
  if (kMatrixHeader + 8 * full > room) return false;
  for (int i = 0; i < rows; ++i) {
    int jmax = form == kFormSymmetric ? i + 1 : cols;
    for (int j = 0; j < jmax; ++j) {
      double x;
      get(p, &x);
      m->at(i, j) = x;
      // Mirrors the stored lower triangle, so callers can read either half.
      if (form == kFormSymmetric) m->at(j, i) = x;
    }
  }
  return true;
}

bool store_coefficients(Interp& in, const Coefficients& c) {
  const int p = int(c.b.size());
  // All names come first in 9-byte slots, then all the doubles. With 3 coefficients, the names
  // fill bytes 0 to 26 and the values start at 27, 51 bytes in all.
  const int bytes = p * (9 + 8);
  BlockId b = in.store.find("_coef", kBlockEstimates);
  if (b == kNoBlock || in.store.length(b) != p || in.store.data_bytes(b) < bytes) {
    in.store.remove(b);
    b = in.store.create("_coef", kBlockEstimates, p, bytes);
    if (b == kNoBlock) return false;
  }
  std::vector<uint8_t> data(size_t(bytes), 0);
  // Copies at most 8 characters, so the ninth byte keeps its zero from the fill above. `names`
  // must have at least as many entries as `b`.
  for (int j = 0; j < p; ++j) std::strncpy(reinterpret_cast<char*>(&data[size_t(j) * 9]), c.names[j].c_str(), 8);
  std::memcpy(&data[size_t(p) * 9], c.b.data(), size_t(p) * 8);
  in.store.write(b, 0, data.data(), bytes);
  return true;
}

bool load_coefficients(const Interp& in, Coefficients* c) {
  BlockId b = in.store.find("_coef", kBlockEstimates);
  if (b == kNoBlock) return false;
  const int p = in.store.length(b);
  if (p < 0 || p * 17 > in.store.data_bytes(b)) return false;
  const uint8_t* data = in.store.data(b);
  c->names.assign(size_t(p), std::string());
  c->b.assign(size_t(p), 0.0);
  for (int j = 0; j < p; ++j) {
    const char* name = reinterpret_cast<const char*>(data + size_t(j) * 9);
    c->names[j].assign(name, strnlen(name, 8));
  }
  // The values can start at an unaligned offset, so they are copied as bytes rather than read
  // through a double pointer.
  if (p > 0) std::memcpy(c->b.data(), data + size_t(p) * 9, size_t(p) * 8);
  return true;
}

int& estimation_kind(Interp& in) { return in.estimation_kind; }

void delete_estimates(Interp& in) {
  for (;;) {
    // Restarts from the beginning each time, so the search never continues from a block just
    // removed.
    BlockId b = in.store.next(kNoBlock, kBlockEstimates);
    if (b == kNoBlock) return;
    in.store.remove(b);
  }
}

}  // namespace korex
