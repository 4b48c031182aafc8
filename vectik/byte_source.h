// The byte stream the description and graph readers pull from. A file
// source wraps the shared buffered reader; tests and fuzzers use memory.
#pragma once

#include <cstddef>
#include <string_view>

namespace vectik {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // 0 and the next byte, or 1 at the end of the data.
  virtual int next(unsigned char& byte) = 0;
  // Whether the unread data hold a carriage return anywhere (text without
  // one ends its lines with line feeds).
  virtual bool holds_carriage_return() = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view data) : data_(data) {}
  int next(unsigned char& byte) override {
    if (at_ >= data_.size()) return 1;
    byte = static_cast<unsigned char>(data_[at_++]);
    return 0;
  }
  bool holds_carriage_return() override { return data_.find('\r', at_) != std::string_view::npos; }
  std::size_t position() const { return at_; }

 private:
  std::string_view data_;
  std::size_t at_ = 0;
};

}  // namespace vectik
