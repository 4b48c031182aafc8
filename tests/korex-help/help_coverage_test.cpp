// Every built command of the command table and every function of the
// expression language has a topic in the compiled help file. The words are
// read from the sources, so a command that lands later is checked too.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "korex/interp/help_file.h"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::set<std::string> topic_names() {
  std::string file = read_text(KOREX_BUILT_HELP);
  std::vector<korex::HelpIndexEntry> index;
  EXPECT_EQ(korex::read_help_index(reinterpret_cast<const uint8_t*>(file.data()), file.size(), index), 0);
  std::set<std::string> names;
  for (const auto& e : index) names.insert(korex::normalize_topic(e.name));
  return names;
}

TEST(HelpCoverage, EveryCommandHasATopic) {
  const std::string table = read_text(std::string(KOREX_SOURCE_DIR) + "/korex/interp/command_table.cpp");
  ASSERT_FALSE(table.empty());
  const std::set<std::string> topics = topic_names();
  const std::regex row(R"re(\{"(\w+)", \d+, (\w+), \d+\})re");
  int rows = 0;
  for (std::sregex_iterator m(table.begin(), table.end(), row), end; m != end; ++m) {
    ++rows;
    const std::string word = (*m)[1];
    EXPECT_TRUE(topics.count(word)) << "command " << word << " has no help topic (data/help/" << word << ".txt)";
  }
  EXPECT_GT(rows, 50);  // the table was read
  for (const char* prefix : {"capture", "quietly", "noisily", "else", "while"})
    EXPECT_TRUE(topics.count(prefix)) << prefix;
}

TEST(HelpCoverage, EveryCompiledTopicReads) {
  std::string file = read_text(KOREX_BUILT_HELP);
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  std::vector<korex::HelpIndexEntry> index;
  ASSERT_EQ(korex::read_help_index(bytes, file.size(), index), 0);
  for (const auto& e : index) {
    std::vector<std::string> lines;
    EXPECT_EQ(korex::read_help_topic(bytes, file.size(), e.offset, lines), 0) << e.name;
    EXPECT_FALSE(lines.empty()) << e.name;
    // Every line fits the screen as shown (the highlighting marks take no room).
    bool high = false;
    std::vector<korex::HelpPiece> pieces;
    for (const std::string& line : lines) {
      korex::split_help_line(line, high, pieces);
      size_t width = 0;
      for (const auto& p : pieces) width += p.text.size();
      EXPECT_LE(width, 79u) << e.name << ": " << line;
    }
  }
}

TEST(HelpCoverage, EveryFunctionHasATopic) {
  const std::string compiler = read_text(std::string(KOREX_SOURCE_DIR) + "/korex/data/expression_compile.cpp");
  const std::set<std::string> topics = topic_names();
  const std::regex function(R"re(\{"(_?[a-z]\w*)", kOp\w+, -?\d+, -?\d+,)re");
  int functions = 0;
  for (std::sregex_iterator m(compiler.begin(), compiler.end(), function), end; m != end; ++m) {
    ++functions;
    EXPECT_TRUE(topics.count(korex::normalize_topic((*m)[1].str()))) << "function " << (*m)[1] << " has no help topic";
  }
  EXPECT_GT(functions, 25);
}

}  // namespace
