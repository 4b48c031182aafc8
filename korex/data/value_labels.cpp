/*
 * Looks up, loads, replaces and edits value-label sets kept as packed blocks in the interpreter's
 * store. Readers find the block by name, let entries() bound the count, then index the value array
 * and the label array behind it. Writers build a complete new block and remove the old one last,
 * so every change rewrites the whole set.
 */
#include "korex/data/value_labels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {
// Number of entries the block really holds, whatever its header claims.
int entries(const BlockStore& store, BlockId b) {
  int16_t n = 0;
  if (store.data_bytes(b) < 2) return 0;
  store.read(b, 0, &n, 2);
  // Each entry takes 10 bytes, 2 for its value and 8 for its label, so 32 data bytes hold at most
  // 3.
  int fit = (store.data_bytes(b) - 2) / 10;
  return n < 0 ? 0 : std::min<int>(n, fit);
}

// Cuts a name to its first 8 characters, so a longer one reaches the set stored under that prefix.
std::string_view set_key(std::string_view name) { return name.substr(0, std::min<size_t>(name.size(), 8)); }
}  // namespace

void ValueLabel::set_label(std::string_view s) {
  size_t n = std::min<size_t>(s.size(), kMaxLabelText);
  // The view need not end in a NUL, so the scan is bounded; text after an embedded NUL is dropped.
  n = strnlen(s.data(), n);
  // Zeroing all 9 bytes pads short labels and terminates full ones; store_value_labels relies on
  // the padding when it copies 8 bytes.
  std::memset(text, 0, sizeof text);
  std::memcpy(text, s.data(), n);
}

bool find_value_label(const Interp& in, std::string_view set_name, double x, char* out) {
  // Any 16-bit value can be a set's entry, -32768 included.
  if (set_name.empty() || x >= kMissing || x != std::trunc(x) || x < -32768 || x > 32767) return false;
  BlockId b = in.store.find(set_name, kBlockValueLabels);
  if (b == kNoBlock) return false;
  int n = entries(in.store, b);
  const uint8_t* d = in.store.data(b);
  for (int k = 0; k < n; ++k) {
    int16_t v;
    std::memcpy(&v, d + 2 + 2 * k, 2);
    // The checks above make this cast exact; NaN has already failed the comparison with its own
    // truncation.
    if (v == int16_t(x)) {
      // Labels start after all n values: with n = 3, entry 1 has its value at byte 4 and its label
      // at byte 16.
      std::memcpy(out, d + 2 + 2 * n + 8 * k, 8);
      out[8] = 0;
      return true;
    }
  }
  return false;
}

bool find_labelled_value(const Interp& in, std::string_view set_name, std::string_view label, double* value) {
  if (label.size() > 8) return false;
  BlockId b = in.store.find(set_name, kBlockValueLabels);
  if (b == kNoBlock) return false;
  int n = entries(in.store, b);
  const uint8_t* d = in.store.data(b);
  for (int k = 0; k < n; ++k) {
    const char* l = reinterpret_cast<const char*>(d + 2 + 2 * n + 8 * k);
    // A full 8-character label has no NUL in the block, so its length is bounded by 8.
    if (std::string_view(l, strnlen(l, 8)) == label) {
      int16_t v;
      std::memcpy(&v, d + 2 + 2 * k, 2);
      *value = v;
      return true;
    }
  }
  return false;
}

bool value_label_set_exists(const Interp& in, std::string_view set_name) {
  return !set_name.empty() && in.store.find(set_key(set_name), kBlockValueLabels) != kNoBlock;
}

bool load_value_labels(const Interp& in, std::string_view set_name, std::vector<ValueLabel>& out) {
  out.clear();
  if (set_name.empty()) return false;
  BlockId b = in.store.find(set_key(set_name), kBlockValueLabels);
  if (b == kNoBlock) return false;
  int n = entries(in.store, b);
  const uint8_t* d = in.store.data(b);
  out.resize(size_t(n));
  for (int k = 0; k < n; ++k) {
    std::memcpy(&out[size_t(k)].value, d + 2 + 2 * k, 2);
    const char* l = reinterpret_cast<const char*>(d + 2 + 2 * n + 8 * k);
    out[size_t(k)].set_label(std::string_view(l, strnlen(l, 8)));
  }
  return true;
}

int store_value_labels(Interp& in, std::string_view set_name, const std::vector<ValueLabel>& list) {
  set_name = set_key(set_name);
  // Found before create, because afterwards two blocks bear the name until the old one is removed.
  BlockId old = in.store.find(set_name, kBlockValueLabels);
  const int n = int(list.size());
  // The new block is made before the old one goes, so a refusal keeps the set.
  BlockId b = in.store.create(set_name, kBlockValueLabels, n, 2 + 10 * n);
  if (b == kNoBlock) return kErrNoRoom;
  uint8_t* p = in.store.data(b);
  int16_t count = int16_t(n);
  std::memcpy(p, &count, 2);
  for (int k = 0; k < n; ++k) {
    std::memcpy(p + 2 + 2 * k, &list[size_t(k)].value, 2);
    std::memcpy(p + 2 + 2 * n + 8 * k, list[size_t(k)].text, 8);
  }
  in.store.remove(old);
  return 0;
}

void drop_value_labels(Interp& in, std::string_view set_name) {
  if (set_name.empty()) return;
  in.store.remove(in.store.find(set_key(set_name), kBlockValueLabels));
}

int put_value_label(Interp& in, std::string_view set_name, double value, std::string_view label) {
  // NaN is caught by the first test, the missing value by the last.
  if (value != std::trunc(value) || value < -32767 || value > 32767) return 198;
  if (set_name.empty() || set_name.size() > 8) return 198;
  const int16_t key = int16_t(value);
  BlockId old = in.store.find(set_name, kBlockValueLabels);
  int n = old == kNoBlock ? 0 : entries(in.store, old);
  std::vector<int16_t> values(static_cast<size_t>(n));
  std::vector<char> labels(static_cast<size_t>(n) * 8);
  if (n > 0) {
    const uint8_t* d = in.store.data(old);
    std::memcpy(values.data(), d + 2, 2 * size_t(n));
    std::memcpy(labels.data(), d + 2 + 2 * n, 8 * size_t(n));
  }
  int at = 0;
  while (at < n && values[size_t(at)] != key) ++at;
  if (at == n) {
    // The limit applies only to new entries, so a full set still takes a replacement label.
    if (n >= kMaxValueLabels) return 134;
    values.push_back(key);
    labels.resize(labels.size() + 8);
    ++n;
  }
  char* slot = &labels[size_t(at) * 8];
  // Without clearing, "yes" written over "maybe" would read "yesbe".
  std::memset(slot, 0, 8);
  std::memcpy(slot, label.data(), std::min<size_t>(label.size(), 8));
  // The new block is made before the old one goes, so a refusal keeps the set.
  BlockId b = in.store.create(set_name, kBlockValueLabels, n, 2 + 10 * n);
  if (b == kNoBlock) return 950;
  uint8_t* d = in.store.data(b);
  int16_t count = int16_t(n);
  std::memcpy(d, &count, 2);
  std::memcpy(d + 2, values.data(), 2 * size_t(n));
  std::memcpy(d + 2 + 2 * n, labels.data(), 8 * size_t(n));
  in.store.remove(old);
  return 0;
}

}  // namespace korex
