// File-name completion: the prefix rule and the default extension.
#include <gtest/gtest.h>

#include <string>

#include "korex/data/datafile.h"

namespace {

TEST(CompleteFileName, PrefixAndExtension) {
  struct Case {
    const char* prefix;
    const char* name;
    const char* extension;
    const char* expected;
  } cases[] = {
      {"", "auto", "dta", "auto.dta"},
      {"", "auto.old", "dta", "auto.old"},
      {"", "auto.", "dta", "auto."},
      {"", "data.d\\auto", "dta", "data.d\\auto.dta"},  // the point of a folder does not count
      {"", "data.d/auto", "dta", "data.d/auto.dta"},
      {"", "auto", "", "auto"},
      {"work", "auto", "dta", "work\\auto.dta"},
      {"work\\", "auto", "dta", "work\\auto.dta"},
      {"work/", "auto", "do", "work/auto.do"},
      {"a:", "auto", "dta", "a:auto.dta"},
      {"work", "\\tmp\\auto", "dta", "\\tmp\\auto.dta"},  // absolute names keep no prefix
      {"work", "/tmp/auto", "dta", "/tmp/auto.dta"},
      {"work", "c:auto", "dta", "c:auto.dta"},            // a drive
      {"work", "prn:", "dta", "prn:"},                    // a device: no prefix, no extension
      {"work", "lpt1:", "dta", "lpt1:"},
      {"work", "cut.xp", "xp", "work\\cut.xp"},
      {"work", "sub\\auto", "dta", "work\\sub\\auto.dta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + " | " + c.name);
    EXPECT_EQ(korex::complete_file_name(c.prefix, c.name, c.extension), c.expected);
  }
}

TEST(CompleteFileName, PrefixedNamesKeepAtMost62Characters) {
  std::string prefix(40, 'p'), name(30, 'n');
  std::string full = korex::complete_file_name(prefix, name, "dta");
  // Cut first, then the extension goes on the cut name.
  EXPECT_EQ(full, prefix + "\\" + std::string(21, 'n') + ".dta");
}

TEST(CompleteFileName, Devices) {
  EXPECT_TRUE(korex::names_device("prn:"));
  EXPECT_TRUE(korex::names_device("LPT1:"));
  EXPECT_FALSE(korex::names_device("c:auto"));
  EXPECT_FALSE(korex::names_device(""));
}

}  // namespace
