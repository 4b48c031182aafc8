/*
 * Adapts the shared stroke font to callers that take line segments through a callback, and
 * measures the word mark with the same kind of metrics.
 */
#include "vectik/stroke_text.h"

#include "graphcore/stroke_font.h"

namespace vectik {
namespace {

class CallbackSink final : public graphcore::StrokeSink {
 public:
  // Keeps only a reference, so the callback must outlive the sink.
  explicit CallbackSink(const LineCallback& line) : line_(line) {}
  void line(int r1, int c1, int r2, int c2) override { line_(r1, c1, r2, c2); }

 private:
  const LineCallback& line_;
};

}  // namespace

void draw_stroke_text(const StrokeTextRequest& request, const LineCallback& line) {
  graphcore::TextMetrics metrics{request.rows, request.columns, request.height, request.width};
  CallbackSink sink(line);
  // With word_mark set, request.text is ignored.
  std::string_view text = request.word_mark ? graphcore::kWordMarkText : request.text;
  graphcore::draw_text(sink, request.row, request.column, request.vertical ? 1 : 0, request.alignment,
                       text, metrics);
}

int word_mark_width(int rows, int columns, int height, int width) {
  graphcore::TextMetrics metrics{rows, columns, height, width};
  return graphcore::text_width(graphcore::kWordMarkText, false, metrics);
}

}  // namespace vectik
