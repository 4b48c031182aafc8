// The menus in process, on menu files built byte by byte: navigation, the
// dialogs and the command they build, remembered values, every key of both
// modes, the help pane, the output modes and damaged files.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "korex/interp/menu.h"
#include "korex/interp/menu_file.h"
#include "korex/interp/menu_window.h"
#include "platform/terminal.h"
#include "tests/korex-help/help_bytes.h"
#include "tests/korex-help/menu_bytes.h"
#include "tests/support/korex_session.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace menu_test;
namespace key = platform;

std::string standard_menu() {
  std::vector<Text> texts = {
      {"title", false, {"Top title"}},
      {"mlegend", false, {"Legend one", "Legend two"}},
      {"mhelp", false, {"Menu help"}},
      {"dlegend", false, {"Dialog legend"}},
      {"empty", false, {"Nothing here"}},
      {"default", false, {"No help for that"}},
      {"boxhelp", true, {"Box line"}},
      {"reghelp", false, {"Reg help"}},
      {"fieldhelp", false, {"Field help"}},
  };
  std::vector<Dialog> dialogs = {
      {"sum",
       {{0, 0, "summarize", 0}, {3, 10, "x", 20, "\x01", "\x01", "fieldhelp"}, {5, 10, "", 20, "if"}},
       {{0, 30, "Sum dialog"}, {3, 1, "Vars:"}, {5, 1, "If:"}, {7, 1, "Box"}}},
      {"reg",
       {{0, 0, "regress", 0}, {3, 10, "", 8}, {5, 10, "", 30}, {7, 10, "", 20, ","}},
       {{0, 30, "Reg dialog"}, {9, 1, "one two three"}}},
      {"quick", {{0, 0, "display", 0}, {3, 10, "", 30}, {5, 10, "", 30, "\x01", "\""}, {7, 10, "", 30}}, {}},
      {"nil", {}, {}},
  };
  return menu_file_bytes("Test menus", {{"Stats", 0, ""}, {"Sum", 1, "sum"}, {"Reg", 1, "reg"}, {"Quick", 0, "quick"}, {"Nil", 0, "nil"}},
                         {{"Reg", "reghelp"}, {"Box", "boxhelp"}}, texts, dialogs,
                         {"dlegend", "empty", "default", "mlegend", "mhelp", "title"});
}

class Menus : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    use_menu(standard_menu());
    write("help.hlp", help_test::help_file_bytes({{"stats", {"Stats topic"}}}));
    s.in.settings.help_file = "help.hlp";
    korex::set_menu_terminal({[this] { return next_key(); }, [this](std::string_view b) { screen.append(b); }});
    ASSERT_EQ(s.run("set obs 4"), 0);
    ASSERT_EQ(s.run("generate y = _n"), 0);
    s.take_output();
  }
  void TearDown() override {
    korex::set_menu_terminal({});
    platform::close_file(s.in.menu_file);
    TempFolder::TearDown();
  }
  void use_menu(const std::string& bytes) {
    write("MENU.MNU", bytes);
    platform::close_file(s.in.menu_file);
    ASSERT_EQ(platform::open_read("MENU.MNU", s.in.menu_file), 0);
    s.in.menu_file_name = "MENU.MNU";
  }
  int next_key() {
    if (keys.empty()) return key::kKeyEsc;  // the script ran out: leave
    int k = keys.front();
    keys.pop_front();
    return k;
  }
  int menu(const std::string& line, std::vector<int> script) {
    keys.assign(script.begin(), script.end());
    screen.clear();
    return s.run(line);
  }
  // The command lines the menus echoed.
  std::vector<std::string> echoed(const std::string& out) {
    std::vector<std::string> lines;
    for (size_t at = 0; (at = out.find("\n. ", at)) != std::string::npos;) {
      size_t end = out.find('\n', at + 3);
      lines.push_back(out.substr(at + 3, end - at - 3));
      at = end;
    }
    return lines;
  }

  korex_test::Session s;
  std::deque<int> keys;
  std::string screen;
};

TEST_F(Menus, SubmenuDialogCommandRunsAsTyped) {
  // F10 on Stats, F10 on Sum; "y" over the default "x"; Tab; the condition.
  EXPECT_EQ(menu("menu", {key::kKeyF10, key::kKeyF10, 'y', key::kKeyTab, 'y', '>', '2', key::kKeyF10, key::kKeyEsc}),
            0);
  std::string out = s.take_output();
  EXPECT_EQ(echoed(out), std::vector<std::string>{"summarize y if y>2"});
  EXPECT_NE(out.find("       y |     2         3.5"), std::string::npos) << out;
  EXPECT_NE(screen.find("Stats submenu"), std::string::npos);
  EXPECT_NE(screen.find("Sum dialog"), std::string::npos);
}

TEST_F(Menus, RememberedValuesAndDefaults) {
  ASSERT_EQ(menu("menu", {key::kKeyF10, key::kKeyF10, 'y', key::kKeyTab, 'y', '>', '2', key::kKeyF10, key::kKeyEsc}),
            0);
  s.take_output();
  // Opened again: the values of the last command; F10 builds it again.
  EXPECT_EQ(menu("menu Stats", {key::kKeyF10, key::kKeyF10}), 0);
  EXPECT_EQ(echoed(s.take_output()), std::vector<std::string>{"summarize y if y>2"});
  // F2 brings back the defaults; Esc stores nothing.
  EXPECT_EQ(menu("menu Stats", {key::kKeyF10, key::kKeyF2, key::kKeyTab, 'y', key::kKeyEsc}), 0);
  EXPECT_EQ(menu("menu Stats", {key::kKeyF10, key::kKeyF2, key::kKeyF10}), 0);
  EXPECT_EQ(echoed(s.take_output()), std::vector<std::string>{"summarize x"});
  // discard forgets the remembered values.
  ASSERT_EQ(s.run("discard"), 0);
  EXPECT_EQ(menu("menu Stats", {key::kKeyF10, key::kKeyF10}), 0);
  EXPECT_EQ(echoed(s.take_output()), std::vector<std::string>{"summarize x"});
}

TEST_F(Menus, EscInASubmenuGoesBackAndEscAtTheTopEnds) {
  EXPECT_EQ(menu("menu", {key::kKeyF10, key::kKeyEsc, key::kKeyEsc}), 0);
  EXPECT_EQ(s.take_output(), "");
  size_t sub = screen.find("Stats submenu");
  ASSERT_NE(sub, std::string::npos);
  EXPECT_NE(screen.find("Top title", sub), std::string::npos);  // the top menu again
  EXPECT_TRUE(keys.empty());
}

TEST_F(Menus, DialogModeKeys) {
  // reg: fields (3,10) width 8, (5,10) width 30, (7,10) width 20 with prefix ",".
  const std::vector<int> script = {
      'y',                                        // (3,10)
      key::kKeyEnter, 'a', ' ', 'b',              // the next row's input cell: (5,10)
      key::kKeyHome, key::kKeyEnd, '2',           // after "y": y2
      key::kKeyTab, key::kKeyEnd,                 // after "a b"
      key::kKeyLeft, key::kKeyLeft, key::kKeyCtrlEnd,  // blanks " b": "a"
      key::kKeyShiftTab, 'c',                     // the start of this field: "c"
      key::kKeyShiftTab, key::kKeyShiftTab, 'z',  // at a start: the field before, "z2"
      key::kKeyUp, 'q', key::kKeyDown,            // row 2 is no input: nothing typed
      key::kKeyTab, key::kKeyTab, 'b', 'e', 't', 'a',  // the third field
      key::kKeyShiftTab, key::kKeyShiftTab, key::kKeyBackspace, key::kKeyRight, 'w',  // back into the second
      key::kKeyF10};
  std::vector<int> keys_in = {key::kKeyF10, key::kKeyTab, key::kKeyF10};  // Stats, then Reg
  keys_in.insert(keys_in.end(), script.begin(), script.end());
  keys_in.push_back(key::kKeyEsc);  // a failed command (111): its submenu comes back
  EXPECT_EQ(menu("menu", keys_in), 0);
  std::string out = s.take_output();
  EXPECT_EQ(echoed(out), std::vector<std::string>{"regress z2 w , beta"});
  EXPECT_NE(out.find("r(111);"), std::string::npos) << out;
}

TEST_F(Menus, MenuModeKeysWrappingAndQuotes) {
  // Menu mode: a letter goes to the next word that begins with it. In quick:
  // fields at (3,10), (5,10) with the suffix ", (7,10). A value that begins
  // with a quote takes the place of the blank before it.
  EXPECT_EQ(menu("menu", {'Q', key::kKeyF10, '"', 'q', '"', key::kKeyTab, '1', '+', '1', key::kKeyF10}), 0);
  EXPECT_EQ(echoed(s.take_output()), std::vector<std::string>{"display\"q\"1+1\""});
  // Ctrl-Right goes to the next word; after the suffix ending with a quote
  // the next piece follows without a blank.
  EXPECT_EQ(menu("menu", {key::kKeyCtrlRight, key::kKeyF10, key::kKeyF2, 'a', key::kKeyTab, 'b', key::kKeyTab, '7',
                          key::kKeyF10}),
            0);
  EXPECT_EQ(echoed(s.take_output()), std::vector<std::string>{"display a b\"7"});
  // Left, Up, Down, Right, Enter (the next row's first non-blank: the help
  // pane) and Shift-Tab three times (back over Nil and Quick to Stats); F10
  // opens it.
  EXPECT_EQ(menu("menu", {key::kKeyLeft, key::kKeyUp, key::kKeyDown, key::kKeyRight, key::kKeyEnter,
                          key::kKeyShiftTab, key::kKeyShiftTab, key::kKeyShiftTab, key::kKeyF10, key::kKeyEsc,
                          key::kKeyEsc}),
            0);
  EXPECT_NE(screen.find("Stats submenu"), std::string::npos);
  EXPECT_EQ(s.take_output(), "");
  // In a dialog Up and Left wrap around the screen, Right too; typing outside
  // an input cell types nothing.
  std::vector<int> script = {key::kKeyF2, key::kKeyUp, key::kKeyUp, key::kKeyUp, key::kKeyUp, 'x'};
  for (int k = 0; k < 4; ++k) script.push_back(key::kKeyDown);
  for (int k = 0; k < 11; ++k) script.push_back(key::kKeyLeft);   // (3,79)
  for (int k = 0; k < 11; ++k) script.push_back(key::kKeyRight);  // (3,10) again
  script.insert(script.end(), {'k', key::kKeyF10});
  EXPECT_EQ(menu("menu Quick", script), 0);
  EXPECT_EQ(echoed(s.take_output()), std::vector<std::string>{"display k"});
}

TEST_F(Menus, HelpPaneBoxedTextsAndFullScreenTopics) {
  // Menu mode: F1 on Stats finds the help file's topic and shows it whole.
  EXPECT_EQ(menu("menu", {key::kKeyF1, key::kKeyEsc}), 0);
  EXPECT_EQ(s.take_output(), "\nStats topic\n\n");
  // F1 in a field with help, in one without (the default help), on a
  // directory topic (boxed, waits for a key) and on an empty place.
  EXPECT_EQ(menu("menu Stats", {key::kKeyF10, key::kKeyF1, key::kKeyTab, key::kKeyF1, key::kKeyEnter, key::kKeyEnter,
                                key::kKeyHome, key::kKeyDown, key::kKeyDown, key::kKeyDown, key::kKeyDown,
                                key::kKeyCtrlLeft, key::kKeyF1, ' ', key::kKeyUp, key::kKeyF1, key::kKeyEsc}),
            0);
  EXPECT_NE(screen.find("Field help"), std::string::npos);
  EXPECT_NE(screen.find("No help for that"), std::string::npos);
  EXPECT_NE(screen.find("Box line"), std::string::npos);
  EXPECT_NE(screen.find("(Press any key to continue)"), std::string::npos);
  EXPECT_NE(screen.find("Nothing here"), std::string::npos);
  // A menu topic of the directory shows in the pane: Reg.
  EXPECT_EQ(menu("menu Stats", {key::kKeyTab, key::kKeyF1, key::kKeyEsc}), 0);
  EXPECT_NE(screen.find("Reg help"), std::string::npos);
}

TEST_F(Menus, EmptyDialogsFullLevelsAndLabelsAtOffsetZero) {
  EXPECT_EQ(menu("menu Nil", {key::kKeyF10}), 0);
  EXPECT_EQ(s.take_output(), "");
  EXPECT_TRUE(keys.empty());
  // All 48 items at one level: the last ones sit on row 20, shown when no
  // help text covers them.
  std::vector<Item> items;
  for (int k = 1; k < 48; ++k) items.push_back({"Item" + std::to_string(k), 0, "nil"});
  items.push_back({"Zlast", 0, "last"});
  use_menu(menu_file_bytes("Many", items, {}, {}, {{"nil", {}, {}}, {"last", {{0, 0, "display 48", 0}}, {}}}, {}));
  EXPECT_EQ(menu("menu", {'Z', key::kKeyF10, key::kKeyF10}), 0);
  const std::string out = s.take_output();
  EXPECT_EQ(echoed(out), std::vector<std::string>{"display 48"}) << out;
  // A label whose text starts the text area (offset 0) is shown.
  use_menu(menu_file_bytes("Zero", {{"Only", 0, "only"}}, {}, {}, {{"only", {}, {{1, 1, "Zero label"}}, false}}, {}));
  EXPECT_EQ(menu("menu Only", {key::kKeyEsc}), 0);
  EXPECT_NE(screen.find("Zero label"), std::string::npos) << screen;
}

TEST_F(Menus, AnsiModeSequences) {
  ASSERT_EQ(s.run("set IBM off"), 0);
  s.in.console.ansi = true;
  s.in.console.video = 2;
  EXPECT_EQ(menu("menu", {key::kKeyEsc}), 0);
  EXPECT_EQ(screen.substr(0, 24), "\x1b[0m\x1b[44;33;1m\x1b[2J\x1b[1;1f");
  EXPECT_NE(screen.find("\x1b[1;1fTop title"), std::string::npos);
  EXPECT_NE(screen.find("\x1b[3;5f\x1b[0m\x1b[44;33;1mStats"), std::string::npos);
  EXPECT_NE(screen.find("\x1b[20;1f\x1b[K"), std::string::npos);  // a row cleared from a column
  EXPECT_EQ(screen.substr(screen.size() - 8), "\x1b[0m\x1b[2J");   // closing
  s.in.console.video = 0;
  EXPECT_EQ(menu("menu Stats", {key::kKeyF10, key::kKeyEsc, key::kKeyEsc}), 0);
  EXPECT_NE(screen.find("\x1b[4;11f\x1b[0m\x1b[7mx   "), std::string::npos);  // an input field, reverse
  EXPECT_NE(screen.find("\x1b[0m\x1b[1mSum dialog"), std::string::npos);
}

TEST_F(Menus, NeedsFullscreenHardwareAndTheMenuFile) {
  ASSERT_EQ(s.run("set IBM off"), 0);
  s.in.console.ansi = false;
  EXPECT_EQ(menu("menu", {}), 1010);
  EXPECT_EQ(s.take_output(), "no fullscreen hardware\n");
  platform::close_file(s.in.menu_file);
  EXPECT_EQ(s.run("menu"), 199);
  EXPECT_EQ(s.take_output(), "unrecognized command\n");
}

TEST_F(Menus, DamagedMenuFilesAreNotKorexFormat) {
  std::string good = standard_menu();
  const int32_t sum_dialog = int32_t(good.size()) - 1;  // somewhere inside the file
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> keys;
  };
  std::vector<Case> cases;
  std::string too_many_items = good;
  put16(too_many_items, 75, 49);
  cases.push_back({"49 items", too_many_items, {}});
  std::string short_file = good.substr(0, 900);
  cases.push_back({"no whole directory", short_file, {}});
  std::string past_end = good;
  put32(past_end, 75 + 620 + 12, int32_t(good.size()) + 100);  // Quick's dialog
  cases.push_back({"dialog past the end", past_end, {'Q', key::kKeyF10}});
  std::string odd_dialog = good;
  put32(odd_dialog, 75 + 620 + 12, sum_dialog);
  cases.push_back({"dialog record cut by the end", odd_dialog, {'Q', key::kKeyF10}});
  std::string many_fields = good + std::string("\x00\x00\x15\x00\x00\x00", 6) + std::string(21 * 14, '\x01');
  put32(many_fields, 75 + 620 + 12, int32_t(good.size()));
  cases.push_back({"21 fields", many_fields, {'Q', key::kKeyF10}});
  for (const Case& c : cases) {
    use_menu(c.bytes);
    EXPECT_EQ(menu("menu", c.keys), 610) << c.what;
    EXPECT_EQ(s.take_output(), "file MENU.MNU not Korex format\n") << c.what;
  }
  // Texts whose offsets lie outside the file show nothing.
  std::string bad_texts = good;
  for (int k = 0; k < 6; ++k) put32(bad_texts, 75 + 4 + 4 * k, 0x7fffffff);
  use_menu(bad_texts);
  EXPECT_EQ(menu("menu", {key::kKeyF1, key::kKeyEsc}), 0);
}

TEST_F(Menus, TheCompiledMenuFileReadsWhole) {
  std::ifstream f(KOREX_BUILT_MENU, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(f)), {});
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  std::string banner;
  ASSERT_TRUE(korex::read_menu_header(bytes, file.size(), banner));
  korex::MenuDirectory dir;
  ASSERT_EQ(korex::read_menu_directory(bytes, file.size(), dir), 0);
  korex::MenuText text;
  for (int32_t at : {dir.dialog_legend, dir.empty_help, dir.default_help, dir.menu_legend, dir.menu_help, dir.title}) {
    EXPECT_GT(at, 0);
    EXPECT_EQ(korex::read_menu_text(bytes, file.size(), at, text), 0);
  }
  for (const auto& t : dir.topics) EXPECT_EQ(korex::read_menu_text(bytes, file.size(), t.text, text), 0) << t.name;
  for (const auto& item : dir.items) {
    if (item.dialog == 0) continue;
    korex::Dialog d;
    EXPECT_EQ(korex::read_dialog(bytes, file.size(), item.dialog, d), 0) << item.name;
  }
  // Statistics, then Summarize: a variable typed, the command run.
  use_menu(file);
  EXPECT_EQ(menu("menu Statistics", {key::kKeyF10, 'y', key::kKeyF10}), 0);
  EXPECT_EQ(echoed(s.take_output()), std::vector<std::string>{"summarize y"});
  EXPECT_EQ(menu("menu Data", {key::kKeyTab, key::kKeyTab, key::kKeyTab, key::kKeyF10, 'o', 'u', 't', key::kKeyTab,
                               'r', 'e', 'p', 'l', 'a', 'c', 'e', key::kKeyF10}),
            0);
  EXPECT_EQ(echoed(s.take_output()), std::vector<std::string>{"save out , replace"});
  EXPECT_TRUE(std::filesystem::exists(root_ / "out.dta"));
}

TEST(MenuWindowVideo, AttributesOfTheEmulatedScreen) {
  const struct {
    int video;
    uint8_t plain, input, high;
  } cases[] = {{0, 0x07, 0x01, 0x0f}, {1, 0x07, 0x70, 0x0f}, {2, 0x1b, 0x7f, 0x1e}};
  for (const auto& c : cases) {
    korex::MenuWindow w(korex::MenuWindow::Mode::kDirectVideo, c.video, nullptr);
    w.open();
    w.write(1, 0, "a\x7f", korex::kCellPlain);
    w.draw_field(2, 0, "_", 2);
    w.write(3, 78, "hi!", korex::kCellHighlighted);  // cut at column 79
    w.refresh();
    const auto& v = w.video_memory();
    auto at = [](int r, int col) { return size_t(r * 80 + col) * 2; };
    EXPECT_EQ(v[at(1, 0) + 1], c.plain);
    EXPECT_EQ(v[at(1, 1)], ' ');  // 127 shows as a blank
    EXPECT_EQ(v[at(2, 0) + 1], c.video == 0 ? 0x0f : c.input);  // "_" in an input cell on monochrome
    EXPECT_EQ(v[at(2, 1) + 1], c.input);
    EXPECT_EQ(v[at(3, 79)], 'i');
    EXPECT_EQ(v[at(3, 79) + 1], c.high);
    EXPECT_EQ(w.read_field(2, 0), "_");
  }
}

}  // namespace
