/*
 * Runs argument lists through scan_command_line and checks the images, options and console text
 * that come out. Arguments start in a file part, where slash letters give options, and a comma
 * switches to the named part, where options are written as name(values). Per-image values are
 * shared out over the images by position. The helpers scan and option carry most cases, while the
 * tail builder and the abbreviation lookup are called directly.
 */
#include <vector>

#include "graphcore/options.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace graphcore;

// The parsed line is kept on failure too, along with whatever was printed, so a failing case can
// be checked by its message.
struct Scan {
  int rc;
  CommandLine line;
  std::string console;
};

Scan scan(std::vector<std::string_view> args) {
  Scan s;
  StringSink console;
  s.rc = scan_command_line(args, s.line, console);
  s.console = console.text();
  return s;
}

// Returns the first entry of that name, or null when the option was not given. The pointer leads
// into s, so the Scan must be kept in a variable while it is used.
const OptionEntry* option(const Scan& s, std::string_view name) {
  for (const OptionEntry& e : s.line.options) {
    if (e.row->name == name) return &e;
  }
  return nullptr;
}

TEST(CommandTail, BuiltLikeTheOldSystem) {
  std::vector<std::string_view> args = {"graph", "/C2"};
  EXPECT_EQ(command_tail(args), " graph /C2\r\x1a");
  std::string long_arg(300, 'x');
  // 300 characters exceed the tail's limit of 255 bytes; the text is cut, but the closing 0x1A
  // must survive as the last byte.
  std::vector<std::string_view> one = {long_arg};
  std::string tail = command_tail(one);
  EXPECT_EQ(tail.size(), 255u);
  EXPECT_EQ(tail.back(), '\x1a');
}

TEST(Options, FilesAndLetterOptions) {
  Scan s = scan({"a", "/RY80", "b", "/rx80", "c", "/RT150"});
  ASSERT_EQ(s.rc, 0) << s.console;
  ASSERT_EQ(s.line.images.size(), 3u);
  EXPECT_EQ(s.line.first_file, "a");
  EXPECT_EQ(s.line.images[0].row_percent, 80);
  // Percentages are not tied to the file they follow: /rx80 stands after b and /RT150 after c, yet
  // each is the first value of its kind and so goes to the first image.
  EXPECT_EQ(s.line.images[0].column_percent, 80);
  EXPECT_EQ(s.line.images[0].text_percent, 150);
  // Zero marks a percentage that was not given.
  EXPECT_EQ(s.line.images[1].row_percent, 0);

  for (std::string_view word : {"/R90", "/%90"}) {
    Scan r = scan({"g", word});
    ASSERT_EQ(r.rc, 0) << word;
    EXPECT_EQ(r.line.images[0].row_percent, 90) << word;
    EXPECT_EQ(r.line.images[0].column_percent, 90) << word;
  }
}

TEST(Options, LetterAndNamedFormsAgree) {
  Scan letter = scan({"g", "/C2"});
  Scan named = scan({"g,", "copies(2)"});
  ASSERT_EQ(letter.rc, 0);
  ASSERT_EQ(named.rc, 0);
  ASSERT_NE(option(letter, "copies"), nullptr);
  ASSERT_NE(option(named, "copies"), nullptr);
  // The value is stored as a counted list, one value and then the 2, which is the layout
  // apply_options expects when it reads copies.
  EXPECT_EQ(option(letter, "copies")->bytes, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(option(named, "copies")->bytes, option(letter, "copies")->bytes);
}

// The shortest accepted form is set per option, not by uniqueness: "d" means devfile although
// devmap starts with it too, while "devm" matches nothing. Matching is case-sensitive, and a word
// longer than the name fails.
TEST(Options, NamedAbbreviations) {
  struct Case { const char* word; const char* option; } cases[] = {
      {"pensiz", "pensize"}, {"pensize", "pensize"}, {"pensi", nullptr}, {"COPIES", nullptr},
      {"d", "devfile"},     {"devm", nullptr},      {"devmap", "devmap"}, {"c", "copies"},
      {"res", "resize"},    {"re", nullptr},        {"copiesx", nullptr}, {"maximg", nullptr},
  };
  for (const Case& c : cases) {
    const OptionRow* row = find_named_option(c.word, kRastikOptions);
    if (c.option == nullptr) {
      EXPECT_EQ(row, nullptr) << c.word;
    } else {
      ASSERT_NE(row, nullptr) << c.word;
      EXPECT_EQ(row->name, c.option) << c.word;
    }
  }
}

TEST(Options, Failures) {
  // A null message marks a case that must succeed. For the others the console text is compared in
  // full, so an additional message would fail the test as well.
  struct Case { std::vector<std::string_view> args; const char* message; } cases[] = {
      {{"g", "/"}, "Illegal use of: '/'\n"},
      {{"g,", "COPIES(2)"}, "Unrecognized option: COPIES\n"},
      {{"g,", "pensi(2)"}, "Unrecognized option: pensi\n"},
      {{"g,", "resize(80,90)"}, "Too many values for 'resize' option.\n"},
      {{"g,", "(5)"}, "Bad expression: ()\n"},
      {{"g,", "copies2)"}, "Missing parentheses: 'copies2'\n"},
      {{"g,", "copies(2"}, "Missing parentheses: 'copies(2'\n"},
      {{"g", "/Z"}, "Unrecognized option: Z\n"},
      {{"g", "/Nx"}, "Invalid argument 'x' for \"nologo\" option\n"},
      {{"g", "/C300"}, "Invalid argument '300' for \"copies\" option\n"},
      {{"g,", "pensize()"}, nullptr},  // no value: recorded as given without one
      {{"g", "/T"}, nullptr},
      {{"g,", "symsize('')"}, "Missing value(s) for 'symsize' option.\n"},
      {{"g,", "imageid(a,b)"}, "Too many values for 'imageid' option.\n"},
      {{"g", "/W1,2"}, "Unrecognized option: 2\n"},  // "," ends the file part
  };
  for (const Case& c : cases) {
    Scan s = scan(c.args);
    if (c.message == nullptr) {
      EXPECT_EQ(s.rc, 0) << c.args.back() << s.console;
    } else {
      EXPECT_EQ(s.rc, kOptionFailure) << c.args.back();
      EXPECT_EQ(s.console, c.message) << c.args.back();
    }
  }
}

// Values go to images by position. The empty second name uses up its place, so "three" lands on
// the third image, and two xresize values leave the third image at 0.
TEST(Options, PerImageValuesHandedOutInOrder) {
  Scan s = scan({"a", "b", "c,", "imageid(one,,three)", "xresize(50,60)", "textsize(110)"});
  ASSERT_EQ(s.rc, 0) << s.console;
  ASSERT_EQ(s.line.images.size(), 3u);
  EXPECT_TRUE(s.line.images[0].has_id);
  EXPECT_EQ(s.line.images[0].id, "one");
  EXPECT_FALSE(s.line.images[1].has_id);  // an empty name leaves the id unset
  EXPECT_EQ(s.line.images[2].id, "three");
  EXPECT_EQ(s.line.images[0].column_percent, 50);
  EXPECT_EQ(s.line.images[1].column_percent, 60);
  EXPECT_EQ(s.line.images[2].column_percent, 0);
  EXPECT_EQ(s.line.images[0].text_percent, 110);
}

TEST(Options, LongFileNamesStayWhole) {
  // The name is 100 characters long; the option and the second file after it show that the scan
  // resumes at the right place.
  std::string name = "C:\\a-rather-long-folder-name\\for-the-test-of-long-names\\" + std::string(40, 'g') + ".gph";
  Scan s = scan({name, "/C2", "short"});
  ASSERT_EQ(s.rc, 0) << s.console;
  ASSERT_EQ(s.line.images.size(), 2u);
  EXPECT_EQ(s.line.images[0].file, name);
  EXPECT_EQ(s.line.first_file, name);
}

class OptionFiles : public TempFolder {};

// A slash can start an option or separate folders, and an existing file settles it. "graphs/costs"
// counts as a file because costs.GPH exists, though neither its extension nor its case was typed.
TEST_F(OptionFiles, SlashedNamesOfExistingFilesAreFiles) {
  write("graphs/sales.gph", "x");
  write("graphs/costs.GPH", "x");
  std::string absolute = (root_ / "graphs" / "sales.gph").string();
  Scan s = scan({absolute, "/C2", "graphs/costs", "graphs/missing", "/Ostdout"});
  ASSERT_EQ(s.rc, kOptionFailure);  // "graphs" then the option word "missing"
  s = scan({absolute, "/C2", "graphs/costs", "/Ostdout"});
  ASSERT_EQ(s.rc, 0) << s.console;
  ASSERT_EQ(s.line.images.size(), 2u);
  std::string expected = absolute;
  // Accepted names come back with backslashes, so the expected path is converted before comparing.
  for (char& c : expected) c = c == '/' ? '\\' : c;
  EXPECT_EQ(s.line.images[0].file, expected);
  EXPECT_EQ(s.line.images[1].file, "graphs\\costs");
  EXPECT_EQ(option(s, "output")->text, "stdout");
}

TEST(Options, NamedPartAndFlags) {
  // A lone comma opens the named part without naming a file, so options can be given with no image
  // at all.
  Scan s = scan({",", "nologo", "devmap", "bdevfile(x)", "layout(laser)"});
  ASSERT_EQ(s.rc, 0) << s.console;
  EXPECT_TRUE(s.line.images.empty());
  ASSERT_NE(option(s, "nologo"), nullptr);
  EXPECT_FALSE(option(s, "nologo")->has_value);
  ASSERT_NE(option(s, "layout"), nullptr);
  EXPECT_EQ(option(s, "layout")->text, "laser");
  Scan none = scan({});
  EXPECT_EQ(none.rc, 0);
  EXPECT_TRUE(none.line.images.empty());
  EXPECT_TRUE(none.line.options.empty());
}

// A letter option may come before the first file. The text after /D is kept as typed, including
// the equals sign, and the comma is removed from "g2,".
TEST(Options, LetterOptionsAmongFiles) {
  Scan s = scan({"/D=epson", "g1", "/Ostdout", "g2,", "debug"});
  ASSERT_EQ(s.rc, 0) << s.console;
  ASSERT_EQ(s.line.images.size(), 2u);
  EXPECT_EQ(s.line.images[1].file, "g2");
  ASSERT_NE(option(s, "output"), nullptr);
  EXPECT_EQ(option(s, "output")->text, "stdout");
  EXPECT_EQ(option(s, "devfile")->text, "=epson");
  EXPECT_NE(option(s, "debug"), nullptr);
}

}  // namespace
