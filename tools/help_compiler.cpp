// Help compiler: turns help sources (one plain-text file per topic, named
// <topic>.txt; a name beginning with "!" is a hidden topic) into the indexed,
// run-length compressed help file korex reads.
//
//   korex_helpc OUTPUT SOURCE.txt...
//
// Topics are indexed in byte order of their names. A source line keeps its
// "." and "^" marks; korex interprets them when it shows the topic.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "write_output.h"

namespace {

constexpr int kNameBytes = 12;
constexpr int kIndexStart = 5;
constexpr int kEntryBytes = 16;
constexpr int kMaxRun = 0xff - 0x80;
constexpr unsigned char kRunMark = 0x81;
constexpr unsigned char kEndOfTopic = 0x1a;

struct Topic {
  std::string name;
  std::vector<std::string> lines;
};

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) name.resize(name.size() - 4);
  return name;
}

bool read_topic(const std::string& path, Topic& topic) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  topic.name = base_name(path);
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      topic.lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) topic.lines.push_back(line);
  return true;
}

// One record: runs of three or more equal bytes, and every byte that would
// read as a run mark, are stored as (0x80 + count, byte). A first byte of
// Ctrl-Z is stored as a run of one so that the line does not end the topic.
std::string compress_line(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    size_t run = 1;
    while (i + run < line.size() && line[i + run] == line[i] && run < size_t(kMaxRun)) ++run;
    if (run >= 3 || c >= kRunMark || (i == 0 && c == kEndOfTopic)) {
      out.push_back(char(0x80 + run));
      out.push_back(char(c));
    } else {
      out.append(run, char(c));
    }
    i += run;
  }
  return out;
}

void put32(std::vector<unsigned char>& out, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + size_t(k)] = static_cast<unsigned char>(v >> (8 * k));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: korex_helpc OUTPUT SOURCE.txt...\n");
    return 2;
  }
  std::vector<Topic> topics;
  for (int i = 2; i < argc; ++i) {
    Topic t;
    if (!read_topic(argv[i], t)) {
      std::fprintf(stderr, "korex_helpc: cannot read %s\n", argv[i]);
      return 1;
    }
    if (t.name.empty() || t.name.size() >= size_t(kNameBytes)) {
      std::fprintf(stderr, "korex_helpc: %s: a topic name has 1 to %d characters\n", argv[i], kNameBytes - 1);
      return 1;
    }
    topics.push_back(std::move(t));
  }
  std::sort(topics.begin(), topics.end(), [](const Topic& a, const Topic& b) { return a.name < b.name; });
  for (size_t i = 1; i < topics.size(); ++i) {
    if (topics[i].name == topics[i - 1].name) {
      std::fprintf(stderr, "korex_helpc: topic %s given twice\n", topics[i].name.c_str());
      return 1;
    }
  }
  std::vector<unsigned char> out(size_t(kIndexStart) + topics.size() * kEntryBytes, 0);
  out[0] = 'Z', out[1] = 'M', out[2] = 'X', out[3] = '!';
  for (size_t t = 0; t < topics.size(); ++t) {
    size_t entry = size_t(kIndexStart) + t * kEntryBytes;
    put32(out, entry, uint32_t(out.size()));
    std::copy(topics[t].name.begin(), topics[t].name.end(), out.begin() + long(entry + 4));
    for (const std::string& line : topics[t].lines) {
      std::string record = compress_line(line);
      if (record.size() > 255) {
        std::fprintf(stderr, "korex_helpc: topic %s: line too long: %s\n", topics[t].name.c_str(), line.c_str());
        return 1;
      }
      out.push_back(static_cast<unsigned char>(record.size()));
      out.insert(out.end(), record.begin(), record.end());
    }
    out.push_back(1);
    out.push_back(kEndOfTopic);
  }
  return write_output("korex_helpc", argv[1], out.data(), out.size());
}
