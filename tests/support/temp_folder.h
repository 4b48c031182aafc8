// A scratch folder for one test, removed afterwards; the test runs in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    // mkdtemp overwrites the XXXXXX in place, so the pattern must be a writable string that ends
    // in them.
    std::string pattern = (std::filesystem::temp_directory_path() / "korex-test-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    std::filesystem::current_path(root_);
  }
  void TearDown() override {
    // Leave before deleting: a process left in a removed folder would make the next test's
    // current_path() throw.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(root_);
  }
  void write(const std::string& name, const std::string& bytes) {
    // A name such as "a/b.txt" gets its subfolder "a" first, since ofstream creates no folders.
    std::filesystem::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) {
    std::ifstream in(root_ / name, std::ios::binary);
    // A file that can't be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path root_;
  std::filesystem::path previous_;
};
