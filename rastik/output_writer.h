// The buffered writer of the printer byte stream.
//
// Bytes wait in a buffer of the chosen size and go out when it fills and at
// the end of the job. A failure is remembered (the first code wins) and
// every later byte is dropped, so the encoders can emit freely and the job
// checks once per band. Once the run is canceled or a device error was
// counted, waiting and later bytes are discarded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphcore/timers.h"
#include "platform/files.h"

namespace rastik {

inline constexpr int kOutputErrorCode = 199;  // "\nOutput error! (disk full?)\n"

enum class Destination { none, file, standard_output, port, memory };

class OutputWriter {
 public:
  // Takes ownership of the open handle (a file, or a printer or serial port
  // opened through the platform).
  void attach(platform::File file, Destination kind, size_t buffer_bytes);
  // Collects the bytes in memory (tests, benchmarks).
  void attach_memory(size_t buffer_bytes);

  void emit(uint8_t byte) {
    if (waiting_ == buffer_.size()) flush();
    if (failure_ != 0) return;
    buffer_[waiting_++] = byte;
  }
  void emit(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) emit(bytes[i]);
  }
  void emit(const std::string& text) {
    emit(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  // Sends everything waiting; returns the failure code (0 when none).
  int flush();
  int failure() const { return failure_; }
  // Flushes and closes the handle.
  int close();

  // Device output is timed by this timer when set.
  void set_timer(graphcore::Timers* timers, int k) { timers_ = timers, timer_ = k; }

  const std::string& memory() const { return memory_; }
  bool is_open() const { return kind_ != Destination::none; }

 private:
  Destination kind_ = Destination::none;
  platform::File file_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(1);
  size_t waiting_ = 0;
  int failure_ = 0;
  std::string memory_;
  graphcore::Timers* timers_ = nullptr;
  int timer_ = 0;
};

}  // namespace rastik
