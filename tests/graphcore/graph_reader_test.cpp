/*
 * Checks the graph reader end to end: a GraphWriter builds the bytes, read_bytes_as_file puts them
 * in a real file and runs read_graph on it, and a RecordingRenderer turns the drawing calls into
 * text that is compared with an expected log. Damaged inputs are made by changing, cutting or
 * appending bytes, and are judged by return code and input position. Break and device-error state
 * outlives a single read, so the fixture resets it after each test.
 */
#include <string>
#include <vector>

#include "graphcore/break_state.h"
#include "graphcore/graph_reader.h"
#include "graphcore/graph_writer.h"
#include "platform/interrupt.h"
#include "recording_renderer.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace graphcore;

struct Read {
  int rc;
  std::string log;
  std::int64_t position;
};

// Reads bytes from a file through the marked (or plain) reader.
Read read_bytes_as_file(const std::vector<std::uint8_t>& bytes, GraphReadOptions options = {},
                        EndStyle style = EndStyle::marked, std::size_t buffer = 255) {
  std::string name = "read_test.gph";
  platform::File out;
  platform::create_file(name, out);
  platform::write_file(out, bytes.data(), bytes.size(), nullptr);
  platform::close_file(out);
  platform::File in;
  platform::open_read(name, in);
  ByteReader reader;
  attach_file(reader, in, "input", buffer, style);
  RecordingRenderer renderer;
  Read r;
  r.rc = read_graph(reader, renderer, options);
  r.log = renderer.log;
  // Taken after read_graph has returned and before the file is closed, so on a format error it
  // tells how far the reader had got.
  r.position = input_position(reader);
  platform::close_file(in);
  return r;
}

class GraphReader : public TempFolder {
 protected:
  // The last test leaves a device error noted on purpose; without this reset it would make the
  // reads of a following test fail.
  void TearDown() override {
    reset_break_state();
    TempFolder::TearDown();
  }
};

// The symbol coordinates include both ends of the signed 16-bit range, and the box is given with
// its larger corner first to exercise the reader's sorting.
GraphWriter every_record(bool least_first) {
  GraphWriter w(10000, 12000, least_first);
  w.window(100, 200, 5000, 6000, 1, 1)
      .symbol(-32768, 32767, 3)
      .symbol(1, 2, 15)
      .sized_symbol(10, 20, 300, 6)
      .line(1, -2, 3, -4, 9)
      .text(500, 600, 0, 200, "Left")
      .text(500, 600, 1, 0, "Mid")
      .text(500, 600, 0, 5, "End")
      .text_size(400, 300)
      .shaded_box(900, 800, 100, 50, 7)
      .pie_slice(5000, 6000, 1000, 0, 8192, 2)
      .pen(255)
      .end()
      .byte(0x99);  // after the end: never read
  return w;
}

// The log differs from the written values in two places: the text parameter 200 arrives as -1, and
// the box corners 900 800 100 50 arrive in ascending order. Nothing appears for the end record or
// the byte after it.
const char* kEveryRecordLog =
    "frame 10000 12000\n"
    "window 100 200 5000 6000 1 1\n"
    "symbol -32768 32767 3\n"
    "symbol 1 2 15\n"
    "sized 10 20 300 6\n"
    "line 1 -2 3 -4 9\n"
    "text 500 600 0 -1 [Left]\n"
    "text 500 600 1 0 [Mid]\n"
    "text 500 600 0 5 [End]\n"
    "size 400 300\n"
    "box 100 50 900 800 7\n"
    "pie 5000 6000 1000 0 8192 2\n"
    "pen 255\n";

TEST_F(GraphReader, EveryRecordInBothByteOrders) {
  for (bool least_first : {true, false}) {
    Read r = read_bytes_as_file(every_record(least_first).bytes());
    EXPECT_EQ(r.rc, kGraphOk);
    EXPECT_EQ(r.log, kEveryRecordLog) << "least first " << least_first;
  }
  // Any order byte but 2 means most significant first.
  std::vector<std::uint8_t> bytes = every_record(false).bytes();
  bytes[3] = 7;
  EXPECT_EQ(read_bytes_as_file(bytes).log, kEveryRecordLog);
}

TEST_F(GraphReader, HeaderSkippedByOption) {
  // With no header there is no order byte, so the choice has to supply it: 1 reads least
  // significant first, 2 and 3 most significant first.
  for (int choice : {1, 2, 3}) {
    GraphWriter w(100, 200, choice == 1, false);
    w.line(1, 2, 3, 4).end();
    GraphReadOptions options;
    options.header_choice = choice;
    Read r = read_bytes_as_file(w.bytes(), options);
    EXPECT_EQ(r.rc, kGraphOk) << choice;
    EXPECT_EQ(r.log, "frame 100 200\nline 1 2 3 4 0\n") << choice;
  }
  // A file with a header read with the header skipped is not in the format.
  GraphReadOptions skip;
  skip.header_choice = 1;
  GraphWriter with_header(100, 200);
  with_header.end();
  EXPECT_EQ(read_bytes_as_file(with_header.bytes(), skip).rc, kGraphNotInFormat);
}

TEST_F(GraphReader, FormatErrorsAndTheirMessages) {
  // The first four bytes decide whether the header is bad. The second case passes them and fails
  // on its fifth byte, which is why its message says 5.
  struct Case {
    std::vector<std::uint8_t> bytes;
    int rc;
    const char* message;
  } cases[] = {
      {{0x81, 0x84, 0x02, 0x02, 0x00, 1, 0, 1, 0, 0x0F}, kGraphBadHeader,
       "File not in Korex release 2 .gph format.\n(Use old driver to print image)\n"},
      {{0x81, 0x84, 0x01, 0x02, 0x01, 1, 0, 1, 0, 0x0F}, kGraphNotInFormat,
       "File not in Korex release 2 .gph format (at 5).\n"},
      {{'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0}, kGraphBadHeader,
       "File not in Korex release 2 .gph format.\n(Use old driver to print image)\n"},
  };
  for (const Case& c : cases) {
    Read r = read_bytes_as_file(c.bytes);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(graph_format_message(r.rc, r.position), c.message);
  }
  EXPECT_EQ(graph_format_message_short(kGraphBadHeader),
            "\nFile not Korex release 2 .gph format.\n(Use old driver to print image)\n");
  EXPECT_EQ(graph_format_message_short(kGraphNotInFormat), "\nFile not Korex release 2 .gph format.\n");
}

TEST_F(GraphReader, UnknownCodesReportThePositionAfterTheCode) {
  GraphWriter w(100, 100);
  // The header takes offsets 0 to 8. A line is a code, four words and a pen byte, 10 bytes in all,
  // and the window takes 11, so 9 + 10 + 10 + 11 = 40.
  w.line(0, 0, 1, 1).line(0, 0, 1, 1).window(0, 0, 50, 50);  // offsets 9..39
  ASSERT_EQ(w.bytes().size(), 40u);
  // Some codes sit right beside real ones: 0x31 follows the line code 0x30, and 0x71 follows the
  // pen code 0x70. 0x1A is the marked reader's own end byte.
  for (int code : {0x00, 0x0E, 0x11, 0x1A, 0x31, 0x42, 0x61, 0x69, 0x71, 0x80, 0xFF}) {
    std::vector<std::uint8_t> b = w.bytes();
    b.push_back(static_cast<std::uint8_t>(code));  // offset 40
    // A valid end record follows, so the failure can come only from the unknown code and not from
    // running out of data.
    b.push_back(kRecordEnd);
    Read r = read_bytes_as_file(b);
    EXPECT_EQ(r.rc, kGraphNotInFormat) << code;
    EXPECT_EQ(graph_format_message(r.rc, r.position),
              "File not in Korex release 2 .gph format (at 41).\n") << code;
  }
}

TEST_F(GraphReader, TruncatedAtEveryOffset) {
  std::vector<std::uint8_t> whole = every_record(true).bytes();
  whole.pop_back();  // drop the trailing byte after the end record
  // The cut stops one short of the full size, so even the longest part lacks its end record and no
  // read may succeed.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
    Read marked = read_bytes_as_file(part);
    // Inside a record the data runs out; between records the end byte is
    // read as a code and rejected; a cut inside the header gives a bad header.
    EXPECT_TRUE(marked.rc == kGraphPrematureEnd || marked.rc == kGraphNotInFormat ||
                marked.rc == kGraphBadHeader)
        << cut;
    // The plain style supplies no end byte, so a cut between records also counts as a premature
    // end and never as an unknown code.
    Read plain = read_bytes_as_file(part, {}, EndStyle::plain);
    EXPECT_TRUE(plain.rc == kGraphPrematureEnd || plain.rc == kGraphBadHeader) << cut;
    // Four bytes are enough to accept the header; from there on a cut may only be reported as
    // missing data.
    if (cut >= 4) {
      EXPECT_NE(plain.rc, kGraphBadHeader) << cut;
    }
  }
  // Cut exactly after a whole record: the marked reader sees 0x1A.
  GraphWriter w(10, 10);
  w.line(1, 1, 2, 2);
  Read r = read_bytes_as_file(w.bytes());
  EXPECT_EQ(r.rc, kGraphNotInFormat);
  EXPECT_EQ(read_bytes_as_file(w.bytes(), {}, EndStyle::plain).rc, kGraphPrematureEnd);
  // Small buffers give the same records as a large one.
  Read small = read_bytes_as_file(every_record(true).bytes(), {}, EndStyle::marked, 3);
  EXPECT_EQ(small.log, kEveryRecordLog);
}

// Covers the limits of text: 150 characters are cut to 99, the parameter 128 becomes -1 while 127
// stays, and nozero turns the digit 0 into the letter O.
TEST_F(GraphReader, TextRecords) {
  std::string long_text(150, 'x');
  GraphWriter w(100, 100);
  w.text(1, 2, 0, 128, long_text).text(3, 4, 0, 127, "a0b0").line(5, 6, 7, 8);
  // Bytes after the first zero are not part of the text.
  w.byte(kRecordText).word(9).word(9).byte(0).byte(0).byte(6);
  for (char c : std::string("ab\0cd", 5)) w.byte(c);
  w.byte(0);
  w.byte(kRecordText).word(9).word(9).byte(0).byte(0).byte(0);  // length 0
  w.end();
  GraphReadOptions options;
  options.nozero = true;
  Read r = read_bytes_as_file(w.bytes(), options);
  ASSERT_EQ(r.rc, kGraphOk);
  std::string expected = "frame 100 100\ntext 1 2 0 -1 [" + std::string(99, 'x') +
                         "]\ntext 3 4 0 127 [aObO]\nline 5 6 7 8 0\ntext 9 9 0 0 [ab]\ntext 9 9 0 0 []\n";
  EXPECT_EQ(r.log, expected);
}

TEST_F(GraphReader, TraceAndStopOnBreak) {
  GraphWriter w(10, 10);
  w.pen(2).line(0, 0, 1, 1).end();
  StringSink trace;
  GraphReadOptions options;
  options.trace = &trace;
  EXPECT_EQ(read_bytes_as_file(w.bytes(), options).rc, kGraphOk);
  // The trace holds the code of each record in hex, the end record included.
  EXPECT_EQ(trace.text(), "i=70 i=30 i=0f ");

  platform::raise_interrupt();
  Read r = read_bytes_as_file(w.bytes());
  EXPECT_EQ(r.rc, kGraphOk);
  EXPECT_EQ(r.log, "frame 10 10\n");  // stopped before the first record
  // The interrupt has to be cleared first, or the next read would stop early with kGraphOk and
  // never reach the device error.
  reset_break_state();
  // A counted device error stops the reader at its next buffer-full.
  note_dos_error(1, 2);
  EXPECT_EQ(read_bytes_as_file(w.bytes()).rc, kGraphPrematureEnd);
}

TEST_F(GraphReader, OpenAddsTheExtension) {
  GraphWriter w(10, 10);
  w.end();
  ASSERT_EQ(w.save("sales.gph"), 0);
  // The name is both input and output: it comes back in upper case with the extension added, and
  // still opens the file saved in lower case.
  std::string name = "sales";
  platform::File f;
  ASSERT_EQ(open_graph_file(name, f), 0);
  EXPECT_EQ(name, "SALES.GPH");
  platform::close_file(f);
  name = "missing";
  EXPECT_NE(open_graph_file(name, f), 0);
}

}  // namespace
