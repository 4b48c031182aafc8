// The compilers' output: written under a temporary name and renamed over the
// target, so that a failed build never leaves half a file for korex to find.
#pragma once
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>

inline int write_output(const char* tool, const char* path, const void* data, std::size_t size) {
  const std::string temporary = std::string(path) + ".tmp";
  {
    std::ofstream f(temporary, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), std::streamsize(size));
    if (!f) {
      std::fprintf(stderr, "%s: cannot write %s\n", tool, path);
      std::remove(temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), path) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", tool, path);
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
