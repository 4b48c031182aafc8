#include "graphcore/tokenizer.h"

namespace graphcore {

namespace {

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void count_line(Tokenizer& t, int c) {
  if (c == t.line_end) ++t.line;
}

// Reads a byte, counting lines.
int take(Tokenizer& t) {
  int c = get_byte(*t.reader);
  if (c >= 0) count_line(t, c);
  return c;
}

// Looks at the byte after the current one: true and consumed when it is
// `wanted`, otherwise put back (its line, if any, is uncounted again).
bool follows(Tokenizer& t, int wanted) {
  int c = get_byte(*t.reader);
  if (c < 0) return false;  // the end shows at the next read
  if (c == wanted) {
    count_line(t, c);
    return true;
  }
  put_back(*t.reader);
  return false;
}

// Skips a comment whose opening "/*" was just read. 0 or kPrematureEndCode.
int skip_comment(Tokenizer& t) {
  t.depth = 1;
  while (t.depth > 0) {
    int c = take(t);
    if (c < 0) return kPrematureEndCode;
    if (c == '*' && follows(t, '/')) {
      --t.depth;
    } else if (c == '/' && t.depth < kCommentDepthLimit && follows(t, '*')) {
      ++t.depth;
    }
    if (t.reader->error != 0) return kPrematureEndCode;
  }
  return 0;
}

}  // namespace

DelimiterSet DelimiterSet::of(std::string_view chars, bool end_of_data) {
  DelimiterSet set;
  for (char c : chars) set.bytes.set(static_cast<unsigned char>(c));
  if (end_of_data) set.bytes.set(kEndOfDataByte);
  return set;
}

void start_tokenizer(Tokenizer& tokenizer, ByteReader& reader, std::size_t capacity) {
  tokenizer.reader = &reader;
  tokenizer.capacity = capacity == 0 ? 1 : capacity;
  tokenizer.token.clear();
  tokenizer.delimiter = kNoDelimiter;
  tokenizer.line = 1;
  tokenizer.depth = 0;
  tokenizer.line_end = holds_carriage_return(reader) ? '\r' : '\n';
}

int next_token(Tokenizer& t, const DelimiterSet& delimiters) {
  t.token.clear();
  t.delimiter = kNoDelimiter;
  int quote = 0;
  while (t.token.size() < t.capacity) {
    int c = take(t);
    if (c < 0) return kPrematureEndCode;
    if (quote != 0) {
      t.token.push_back(static_cast<char>(c));
      if (c == quote) quote = 0;
      continue;
    }
    if (t.token.empty() && is_blank(c)) continue;
    if (c == '/' && follows(t, '*')) {
      int rc = skip_comment(t);
      if (rc != 0) return rc;
      continue;
    }
    if (t.reader->error != 0) return kPrematureEndCode;
    if (delimiters.has(c)) {
      t.delimiter = c;
      return 0;
    }
    if (is_blank(c)) continue;
    if (c == '"' || c == '\'') quote = c;
    t.token.push_back(static_cast<char>(c));
  }
  return 0;
}

}  // namespace graphcore
