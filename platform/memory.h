// Large zero-filled blocks of memory (the data area) from the system, in
// ordinary pages: the system's zeroing and compaction of huge pages cost
// more, and less predictably, than the page faults they save.
#pragma once
#include <cstddef>
#include <memory>

namespace platform {

struct LargeBlockDeleter {
  std::size_t bytes = 0;
  void operator()(unsigned char* p) const;
};
using LargeBlock = std::unique_ptr<unsigned char[], LargeBlockDeleter>;

// A block of `bytes` zero bytes, or a null block when the system refuses.
// Pages cost memory only once they are touched.
LargeBlock allocate_large_block(std::size_t bytes);

// The machine's physical memory, and the part of it the system could give
// now without swapping (its own estimate), in bytes.
std::size_t physical_memory_bytes();
std::size_t available_memory_bytes();

}  // namespace platform
