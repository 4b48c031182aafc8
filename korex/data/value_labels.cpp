#include "korex/data/value_labels.h"

#include <cmath>
#include <cstring>

#include "korex/interp/interp.h"

namespace korex {

namespace {
// Number of entries the block really holds, whatever its header claims.
int entries(const BlockStore& store, BlockId b) {
  int16_t n = 0;
  if (store.data_bytes(b) < 2) return 0;
  store.read(b, 0, &n, 2);
  int fit = (store.data_bytes(b) - 2) / 10;
  return n < 0 ? 0 : std::min<int>(n, fit);
}
}  // namespace

bool find_value_label(const Interp& in, std::string_view set_name, double x, char* out) {
  if (set_name.empty() || x >= kMissing || x != std::trunc(x) || std::fabs(x) > 32767) return false;
  BlockId b = in.store.find(set_name, kBlockValueLabels);
  if (b == kNoBlock) return false;
  int n = entries(in.store, b);
  const uint8_t* d = in.store.data(b);
  for (int k = 0; k < n; ++k) {
    int16_t v;
    std::memcpy(&v, d + 2 + 2 * k, 2);
    if (v == int16_t(x)) {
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
    if (std::string_view(l, strnlen(l, 8)) == label) {
      int16_t v;
      std::memcpy(&v, d + 2 + 2 * k, 2);
      *value = v;
      return true;
    }
  }
  return false;
}

}  // namespace korex
