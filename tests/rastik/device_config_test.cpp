// The device-file language: values, inheritance, completion, the map
// listing, layout selection and every error with its line number.
#include <gtest/gtest.h>

#include <string>

#include "graphcore/byte_reader.h"
#include "graphcore/text_sink.h"
#include "rastik/device_config.h"

namespace rastik {
namespace {

// The one keyword a file with a layout can't do without. Later layouts may omit it, because they
// take the first layout's values.
constexpr const char* kScheme = "scheme(1,0,0,1,2,1,8,0,0,0);";

struct Parsed {
  int rc;
  std::string console;
  DeviceConfig config;
};

// Runs the reader over text held in memory and keeps the return code, the console text and the
// configuration together. The table size is in kilobytes and limits how much the file may define.
Parsed parse(const std::string& text, int table_kb = 2) {
  graphcore::ByteReader reader;
  // A file's data ends with the end-of-data byte, as the file reader adds.
  std::string data = text + "\x1a";
  EXPECT_EQ(graphcore::attach_text(reader, data, "device"), 0);
  Parsed p;
  graphcore::StringSink console;
  p.rc = read_device_file(reader, table_kb, p.config, console);
  p.console = console.text();
  return p;
}

// Built from pointer and length, so that zero bytes inside a value survive the comparison.
std::string bytes_of(const Value* v) {
  std::span<const uint8_t> b = value_bytes(v);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

TEST(DeviceConfig, ErrorsNameTheLineAndTheText) {
  // The line defaults to 1, and each "\r\n" in the text before the fault adds one.
  struct Case { std::string text; std::string message; unsigned line = 1; };
  const std::string s = kScheme;
  // Messages quote the text with its blanks removed, which is why "layout b" appears as "layoutb".
  // Some faults show only at a closing brace: a missing scheme can't be reported before the layout
  // ends. The setcopies cases are refused while reading because that value has to be a count
  // format with a single integer field.
  const Case cases[] = {
      {"{ }", "Missing structure id: layout"},
      {"layout {" + s + "}\r\n junk", "Bad format; invalid token: junk", 2},
      {"lay { }", "Incorrect ID keyword lay"},
      {"layout a {" + s + "}\r\nlayout a { }", "Duplicate name a", 2},
      {"layout {" + s + "}\r\nlayout { }", "Must have name for device", 2},
      {"layout {\r\n layout b { } }", "\"layouts\" cannot be nested layoutb", 2},
      {"layout { image x {\r\n image y { } } }", "\"images\" cannot be nested imagey", 2},
      {"layout { image x {\r\n layout y { } } }", "Bad structure name layouty", 2},
      {"layout { image a { } image a { } }", "Duplicate name a"},
      {"layout { frame { } }", "Bad structure name frame"},
      {"layout { scheme) }", "\"(\" or \")\" out of place, last read: scheme"},
      {"layout { (1,2) }", "Bad format; invalid token: 1,2"},
      {"layout { scheme(1; }", "Open parentheses; last read: scheme(1"},
      {"layout { scheme; }", "Invalid keyword scheme"},
      {"layout { pr(1) }", "keyword pr"},
      {"layout { image { prefix(1) } }", "keyword prefix"},
      {"layout { penmap(1234567890) }", "value for penmap"},
      {"layout { pensize(12) }", "- missing value(s) for pensize"},
      {"layout { grid(1,40000) }", "value for grid"},
      {"layout { initialize(1BH,300) }", "value for initialize"},
      {"layout { " + s + " stray }", "Bad format; invalid token: stray"},
      {"layout { grid(1,1) }", "- required keyword missing: scheme"},
      {"layout { setcopies('%s') }", "value for setcopies"},
      {"layout { setcopies('%d%d') }", "value for setcopies"},
      {"layout { setcopies('%n') }", "value for setcopies"},
  };
  for (const Case& t : cases) {
    Parsed p = parse(t.text);
    EXPECT_EQ(p.rc, kDeviceFileError) << t.text;
    // The whole console text is compared, so a second message after the first error would fail the
    // test.
    EXPECT_EQ(p.console, "Error discovered at line " + std::to_string(t.line) +
                             " of device file:\n" + t.message + "\n")
        << t.text;
  }
}

TEST(DeviceConfig, LineNumbersCountInsideComments) {
  Parsed p = parse("/* one\r\n two\r\n */ layout {\r\n" + std::string(kScheme) + "\r\n  bogus(1)\r\n}");
  EXPECT_EQ(p.console, "Error discovered at line 5 of device file:\nkeyword bogus\n");
  // A format in a line head is checked once the scheme is known.
  Parsed f = parse("layout {\r\n scheme(0,0,8,3,0,1,8,0,0,0);\r\n lprefix('%s%d');\r\n}");
  EXPECT_EQ(f.console, "Error discovered at line 3 of device file:\nvalue for lprefix\n");
  // The same text is plain data in another count format.
  EXPECT_EQ(parse("layout { scheme(0,0,8,0,0,1,8,0,0,0); lprefix('%s%d'); }").rc, 0);
}

TEST(DeviceConfig, UnclosedLayoutsAndCommentsEndPrematurely) {
  // Three ways to run out of data: a layout without its brace, a nested comment closed once but
  // opened twice, and an open quote that swallows the closing brace.
  for (std::string text : {std::string("layout { ") + kScheme, std::string("/* /* */ layout { }"),
                           std::string("layout { name('open) }")}) {
    // Running out of data has its own return code, distinct from the one for errors in the text.
    EXPECT_EQ(parse(text).rc, graphcore::kPrematureEndCode) << text;
  }
  // Comments nest six deep; past that "/*" opens nothing and the extra
  // "*/" is left in the text.
  EXPECT_EQ(parse(std::string("/*/*/*/*/*/* x */*/*/*/*/*/ layout {") + kScheme + "}").rc, 0);
  Parsed p = parse(std::string("/*/*/*/*/*/*/* x */*/*/*/*/*/*/ layout {") + kScheme + "}");
  EXPECT_EQ(p.rc, kDeviceFileError);
  EXPECT_EQ(p.console, "Error discovered at line 1 of device file:\nIncorrect ID keyword */layout\n");
}

TEST(DeviceConfig, ValuesDefaultsAndInheritance) {
  // The first layout sets the values that the others fall back on. The second overrides pensize
  // and the third sets nothing, so together they cover each level of the search: image, layout,
  // first layout, default.
  Parsed p = parse(std::string("layout first {") + kScheme +
                   " dpi(72,60); pensize(234567891); initialize(1BH,\"E\"); symsize(100,0,0,0,0,0,0);"
                   " prefix(1); prefix(2,3); }\r\n"
                   "layout second { pensize(987654321); image a { } image { recalc(9) } }\r\n"
                   "layout third { image b { } }");
  // Stops the test on failure, since the checks below index into the layouts.
  ASSERT_EQ(p.rc, 0) << p.console;
  DeviceConfig& c = p.config;
  ASSERT_EQ(c.layouts.size(), 3u);
  const Layout &first = c.layouts[0], &second = c.layouts[1], &third = c.layouts[2];
  // Quoted text is stored with a closing zero, so 1BH and "E" make three bytes. The literal is
  // split in two because E is a hex digit and would otherwise become part of the escape.
  EXPECT_EQ(bytes_of(layout_value(c, first, kInitialize)), std::string("\x1b" "E\0", 3));
  EXPECT_EQ(bytes_of(layout_value(c, first, kPrefix)), "\x02\x03");  // the later one wins
  // The file says 100, but the stored byte is 10.
  EXPECT_EQ(value_bytes(layout_value(c, first, kSymsize))[0], 10);
  // A second layout without dpi takes the first layout's, not the default.
  EXPECT_EQ(value_word(layout_value(c, second, kDpi), 0), 72);
  // Both words come from the first layout, so a value is inherited whole.
  EXPECT_EQ(value_word(layout_value(c, second, kDpi), 1), 60);
  // Images take their layout's values, which may come from the first layout.
  EXPECT_EQ(bytes_of(image_value(c, second.images[0], kPensize)), "\x09\x08\x07\x06\x05\x04\x03\x02\x01");
  // Neither the image nor its layout sets pensize, so the search goes on to the first layout. Each
  // digit of 234567891 is stored as a byte of its own.
  EXPECT_EQ(bytes_of(image_value(c, third.images[0], kPensize)), "\x02\x03\x04\x05\x06\x07\x08\x09\x01");
  // An image's own value comes first. The other image finds no recalc in its layout or in the
  // first one, and so gets the default, 4.
  EXPECT_EQ(bytes_of(image_value(c, second.images[1], kRecalc)), "\x09");
  EXPECT_EQ(bytes_of(image_value(c, second.images[0], kRecalc)), "\x04");
  // Inherited slots share the stored value.
  EXPECT_EQ(third.images[0].slot[kPensize - kFirstImageKeyword], first.slot[kPensize]);
  // Defaults.
  EXPECT_EQ(value_name(layout_value(c, first, kOutput), 0), "PRN:");
  EXPECT_EQ(value_name(layout_value(c, first, kOutput), 1), "PRN");
  EXPECT_EQ(value_name(layout_value(c, first, kInject), 0), "");
  EXPECT_EQ(value_name(layout_value(c, first, kInject), 1), "INJ");
  EXPECT_EQ(value_word(layout_value(c, first, kLength), 1), 600);
  EXPECT_EQ(bytes_of(layout_value(c, first, kPenmap)), "\x01\x02\x03\x04\x05\x06\x07\x08\x09");
  // This keyword has no default, so a caller must expect a null value when no layout sets it.
  EXPECT_EQ(layout_value(c, first, kDupesc), nullptr);
  // One unnamed layout with only a scheme is a valid file.
  EXPECT_EQ(parse(std::string("layout {") + kScheme + "}").rc, 0);
  // An empty file is valid too: the demand for a scheme arises only once a layout is opened.
  EXPECT_EQ(parse("").rc, 0);
}

TEST(DeviceConfig, TableSizeLimitsTheFile) {
  std::string text = std::string("layout {") + kScheme + "}";
  // The extra layouts need distinct names, as a duplicate would fail for another reason. Each also
  // stores a description, which helps to fill the table.
  for (int i = 0; i < 40; ++i) text += "\r\nlayout l" + std::to_string(i) + " { name('a description') }";
  Parsed small = parse(text, 1);
  EXPECT_EQ(small.rc, kDeviceFileError);
  // Only the fixed parts of the message are compared, because the item named between them depends
  // on where the table fills up.
  EXPECT_NE(small.console.find("out of configuration table memory for "), std::string::npos);
  EXPECT_NE(small.console.find(": use larger '/$' option\n"), std::string::npos);
  // The same text passes with 32 kilobytes, which shows that the failure above came from the table
  // size and not from the text.
  EXPECT_EQ(parse(text, 32).rc, 0);
}

TEST(DeviceConfig, MapListingAndLayoutSelection) {
  Parsed p = parse(std::string("layout { name('Main page');") + kScheme +
                   " image up { name('upper half') } image { } }\r\nlayout two { image x { } }");
  ASSERT_EQ(p.rc, 0);
  graphcore::StringSink out;
  // A layout without its own description shows the first layout's, so two is also listed as "Main
  // page". Images don't take it over: x is printed with its name alone. A missing name leaves an
  // empty place in the line.
  print_device_map(p.config, "C:\\KOREX\\TEST.DOT", out);
  EXPECT_EQ(out.text(),
            "(Map of device file C:\\KOREX\\TEST.DOT requested)\n"
            "layout : Main page\n"
            "       image up: upper half\n"
            "       image \n"
            "layout two: Main page\n"
            "       image x\n");
  // Starts at -1 so that the 0 expected next must have been written by the call.
  int layout = -1;
  graphcore::StringSink console;
  // No requested name selects the first layout, even though it is unnamed here.
  EXPECT_EQ(select_layout(p.config, nullptr, "T.DOT", console, &layout), 0);
  EXPECT_EQ(layout, 0);
  std::string two = "two", three = "three";
  EXPECT_EQ(select_layout(p.config, &two, "T.DOT", console, &layout), 0);
  EXPECT_EQ(layout, 1);
  EXPECT_EQ(select_layout(p.config, &three, "T.DOT", console, &layout), kLayoutNotDefined);
  // The console was shared with the two successful calls, so this also shows that they printed
  // nothing.
  EXPECT_EQ(console.text(), "Layout three not defined in T.DOT.\n");
  Parsed empty = parse("/* nothing */");
  graphcore::StringSink none;
  // Asking for no particular layout still fails when the file defines none, with a code and
  // message different from those for an unknown name.
  EXPECT_EQ(select_layout(empty.config, nullptr, "E.DOT", none, &layout), kNoLayouts);
  EXPECT_EQ(none.text(), "No layouts defined in E.DOT.\n");
}

}  // namespace
}  // namespace rastik
