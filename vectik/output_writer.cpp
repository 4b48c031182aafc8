/*
 * Bytes go one at a time through the block to the sink; the first failed write is remembered, and
 * everything after it is dropped without another attempt.
 */
#include "vectik/output_writer.h"

namespace vectik {

int FileSink::write(const char* data, std::size_t size) {
  std::size_t written = 0;
  int rc = platform::write_file(file_, data, size, &written);
  return (rc != 0 || written != size) ? 1 : 0;
}

void OutputWriter::put(std::string_view bytes) {
  for (char c : bytes) put_byte(static_cast<unsigned char>(c));
}

void OutputWriter::put_byte(unsigned char byte) {
  if (failed_) return;
  block_[used_++] = static_cast<char>(byte);
  if (used_ == kBlock) flush();
}

int OutputWriter::flush() {
  if (!failed_ && used_ > 0 && sink_.write(block_, used_) != 0) failed_ = true;
  // Emptied even after a failure, so the index stays inside the block.
  used_ = 0;
  return failed_ ? 1 : 0;
}

}  // namespace vectik
