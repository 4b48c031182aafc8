/*
 * Gathers printer bytes and passes them on in blocks, handling each kind of destination in its own
 * way. Filling the buffer or closing the writer leads to flush, which empties the buffer whatever
 * the outcome. Failures on files are remembered here, while port errors go to the run-wide break
 * state.
 */
#include "rastik/output_writer.h"

#include <algorithm>
#include <cstring>

#include "graphcore/break_state.h"

namespace rastik {

void OutputWriter::attach(platform::File file, Destination kind, size_t buffer_bytes) {
  file_ = file;
  kind_ = kind;
  // At least one byte, because emit stores into the buffer right after a flush without checking
  // its size again.
  buffer_.assign(std::max<size_t>(buffer_bytes, 1), 0);
  waiting_ = 0;
  failure_ = 0;
}

void OutputWriter::attach_memory(size_t buffer_bytes) {
  attach(platform::File{}, Destination::memory, buffer_bytes);
  memory_.clear();
}

int OutputWriter::flush() {
  if (graphcore::run_interrupted()) {
    waiting_ = 0;  // the run ends with its cancel or error message
    return failure_;
  }
  if (failure_ != 0 || waiting_ == 0) {
    waiting_ = 0;
    return failure_;
  }
  if (timers_) graphcore::start_timer(*timers_, timer_);
  switch (kind_) {
    case Destination::memory:
      memory_.append(reinterpret_cast<const char*>(buffer_.data()), waiting_);
      break;
    case Destination::file:
    case Destination::standard_output: {
      size_t written = 0;
      platform::write_file(file_, buffer_.data(), waiting_, &written);
      // A short count alone marks the failure; the return code is not consulted.
      if (written < waiting_) failure_ = kOutputErrorCode;
      break;
    }
    case Destination::port: {
      // A port takes what it can; the rest is offered again. A port that
      // reports an error counts as a device error, which ends the run.
      size_t done = 0;
      // If 200 of 512 bytes are taken, the remaining 312 are offered next. Only completion or an
      // interrupted run ends the loop.
      while (done < waiting_ && !graphcore::run_interrupted()) {
        size_t written = 0;
        int rc = platform::write_file(file_, buffer_.data() + done, waiting_ - done, &written);
        done += written;
        if (rc != 0 && written == 0) graphcore::note_dos_error(static_cast<unsigned>(rc), 0);
      }
      break;
    }
    case Destination::none:
      break;
  }
  if (timers_) graphcore::stop_timer(*timers_, timer_);
  waiting_ = 0;
  return failure_;
}

int OutputWriter::close() {
  int rc = flush();
  // Standard output is flushed but left open. Clearing kind_ afterwards makes a second close just
  // return the remembered code.
  if (kind_ == Destination::file || kind_ == Destination::port) {
    int closed = platform::close_file(file_);
    if (closed != 0 && kind_ == Destination::port) graphcore::note_dos_error(unsigned(closed), 0);
    if (closed != 0 && kind_ == Destination::file && rc == 0) rc = failure_ = kOutputErrorCode;
  }
  kind_ = Destination::none;
  return rc;
}

}  // namespace rastik
