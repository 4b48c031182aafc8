// The plotter output: commands collected in a 128-byte block and written
// to the destination when the block is full and at the end of the plot.
// A short write is remembered; the driver stops at the next record and the
// run ends with "Error writing output file!".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace vectik {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // 0 when every byte was written.
  virtual int write(const char* data, std::size_t size) = 0;
};

class FileSink final : public OutputSink {
 public:
  explicit FileSink(platform::File& file) : file_(file) {}
  int write(const char* data, std::size_t size) override;

 private:
  platform::File& file_;
};

class StringSink final : public OutputSink {
 public:
  int write(const char* data, std::size_t size) override {
    if (fail_after >= 0 && data_.size() + size > static_cast<std::size_t>(fail_after)) return 1;
    data_.append(data, size);
    return 0;
  }
  const std::string& data() const { return data_; }
  long fail_after = -1;  // tests: refuse writes beyond this many bytes

 private:
  std::string data_;
};

class OutputWriter {
 public:
  static constexpr std::size_t kBlock = 128;

  explicit OutputWriter(OutputSink& sink) : sink_(sink) {}
  void put(std::string_view bytes);
  void put_byte(unsigned char byte);
  // Writes what is buffered. Returns 0, or 1 once any write has failed.
  int flush();
  bool failed() const { return failed_; }

 private:
  OutputSink& sink_;
  char block_[kBlock];
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace vectik
