/*
 * Maps zero-filled memory straight from the kernel and reports how much the machine has. A block's
 * size travels in its deleter, because munmap needs the length that mmap was given.
 */
#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace platform {

void LargeBlockDeleter::operator()(unsigned char* p) const {
  if (p) ::munmap(p, bytes);
}

LargeBlock allocate_large_block(std::size_t bytes) {
  // mmap refuses a length of zero, so an empty request still gets a one-byte mapping.
  if (bytes == 0) bytes = 1;
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return LargeBlock(nullptr, LargeBlockDeleter{0});
  return LargeBlock(static_cast<unsigned char*>(p), LargeBlockDeleter{bytes});
}

std::size_t physical_memory_bytes() {
  long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? std::size_t(pages) * std::size_t(size) : 0;
}

std::size_t available_memory_bytes() {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (f) {
    char line[128];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long kb = 0;
      // Lines with another label do not match; if none does, the sysconf figures below are used.
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        std::fclose(f);
        return std::size_t(kb) * 1024;
      }
    }
    std::fclose(f);
  }
  long pages = ::sysconf(_SC_AVPHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? std::size_t(pages) * std::size_t(size) : 0;
}

}  // namespace platform
