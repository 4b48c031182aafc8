// Where console messages go: a sink of text, so tests capture exact bytes.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace graphcore {

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void write(std::string_view text) = 0;
};

// Writes to an open file or stream (not owned).
class FileSink : public TextSink {
 public:
  explicit FileSink(platform::File file) : file_(file) {}
  void write(std::string_view text) override;

 private:
  platform::File file_;
};

// Collects the text.
class StringSink : public TextSink {
 public:
  void write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

// Discards the text.
class NullSink : public TextSink {
 public:
  void write(std::string_view) override {}
};

// printf into the sink. The format must be one of the program's own fixed
// texts, never text from outside.
void print(TextSink& sink, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The standard error and standard output sinks.
TextSink& error_sink();
TextSink& output_sink();

}  // namespace graphcore
