#include "platform/memory.h"

#include <sys/mman.h>

namespace platform {

void LargeBlockDeleter::operator()(unsigned char* p) const {
  if (p) ::munmap(p, bytes);
}

LargeBlock allocate_large_block(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return LargeBlock(nullptr, LargeBlockDeleter{0});
#ifdef MADV_HUGEPAGE
  ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return LargeBlock(static_cast<unsigned char*>(p), LargeBlockDeleter{bytes});
}

}  // namespace platform
