#include "platform/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

namespace {
std::string& screen_buffer() {
  static std::string buffer;
  return buffer;
}
constexpr std::size_t kFlushAt = 1 << 16;
}  // namespace

bool stdin_is_terminal() { return isatty(0) == 1; }
bool stdout_is_terminal() { return isatty(1) == 1; }

void screen_write(const char* bytes, std::size_t n) {
  std::string& b = screen_buffer();
  b.append(bytes, n);
  if (b.size() >= kFlushAt) screen_flush();
}

void screen_flush() {
  std::string& b = screen_buffer();
  std::size_t done = 0;
  while (done < b.size()) {
    ssize_t w = ::write(1, b.data() + done, b.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;  // a closed screen loses its output, as a detached console would
    done += std::size_t(w);
  }
  b.clear();
}


namespace {
termios g_saved_mode;
bool g_raw = false;

// A byte read after Esc that begins no sequence: it is the next key.
int g_pending = -1;

int read_byte(int timeout_ms) {
  if (g_pending >= 0) {
    int c = g_pending;
    g_pending = -1;
    return c;
  }
  pollfd p{0, POLLIN, 0};
  int r = ::poll(&p, 1, timeout_ms);
  if (r == 0) return -1;
  if (r < 0) return errno == EINTR ? -3 : -2;
  unsigned char c;
  ssize_t n = ::read(0, &c, 1);
  if (n == 1) return c;
  if (n < 0 && errno == EINTR) return -3;
  return -2;
}

struct Sequence {
  const char* text;
  int key;
};
// After ESC. Order matters only where one is a prefix of another (none are).
constexpr Sequence kSequences[] = {
    {"[A", kKeyUp},        {"[B", kKeyDown},       {"[C", kKeyRight},       {"[D", kKeyLeft},
    {"[H", kKeyHome},      {"[F", kKeyEnd},        {"OH", kKeyHome},        {"OF", kKeyEnd},
    {"[1~", kKeyHome},     {"[4~", kKeyEnd},       {"[7~", kKeyHome},       {"[8~", kKeyEnd},
    {"[2~", kKeyIns},      {"[3~", kKeyDel},       {"[5~", kKeyPgUp},       {"[6~", kKeyPgDn},
    {"[5;5~", kKeyCtrlPgUp}, {"[6;5~", kKeyCtrlPgDn}, {"[1;5C", kKeyCtrlRight}, {"[1;5D", kKeyCtrlLeft},
    {"[1;5H", kKeyCtrlHome}, {"[1;5F", kKeyCtrlEnd}, {"[Z", kKeyShiftTab},
    {"OP", kKeyF1},  {"OQ", kKeyF2},  {"OR", kKeyF3},  {"OS", kKeyF4},
    {"[11~", kKeyF1}, {"[12~", kKeyF2}, {"[13~", kKeyF3}, {"[14~", kKeyF4},
    {"[15~", kKeyF5}, {"[17~", kKeyF6}, {"[18~", kKeyF7}, {"[19~", kKeyF8},
    {"[20~", kKeyF9}, {"[21~", kKeyF10},
};

// Ctrl letters of the PC editor.
int map_control(int c) {
  switch (c) {
    case 2: return kKeyPgDn;
    case 4: return kKeyDel;
    case 5: return kKeyIns;
    case 7: return kKeyShiftTab;
    case 8: case 127: return kKeyBackspace;
    case 9: return kKeyTab;
    case 10: case 13: return kKeyEnter;
    case 11: return kKeyHome;
    case 12: return kKeyRight;
    case 14: return kKeyDown;
    case 15: return kKeyUp;
    case 16: return kKeyEnd;
    case 18: return kKeyPgUp;
    case 21: return kKeyEsc;
    case 23: return kKeyCtrlHome;
    case 24: return kKeyCtrlEnd;
    default: return c >= 32 && c < 127 ? c : kKeyOther;
  }
}
}  // namespace

bool enter_raw_mode() {
  if (g_raw) return true;
  if (tcgetattr(0, &g_saved_mode) != 0) return false;
  termios raw = g_saved_mode;
  raw.c_lflag &= ~tcflag_t(ECHO | ICANON | IEXTEN);
  raw.c_iflag &= ~tcflag_t(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSANOW, &raw) != 0) return false;
  g_raw = true;
  return true;
}

bool raw_mode_active() { return g_raw; }

void leave_raw_mode() {
  if (!g_raw) return;
  tcsetattr(0, TCSANOW, &g_saved_mode);
  g_raw = false;
}

int read_key(int timeout_ms) {
  screen_flush();
  int c = read_byte(timeout_ms);
  if (c == -1) return kKeyNone;
  if (c == -3) return kKeyNone;  // interrupted by a signal: the caller checks the flag
  if (c < 0) return kKeyEof;
  if (c != 27) return map_control(c);
  char seq[8];
  int n = 0;
  for (;;) {
    int d = read_byte(50);
    if (d < 0) break;
    if (n == 0 && d != '[' && d != 'O') {
      // Esc typed just before another key: both arrived together.
      g_pending = d;
      return kKeyEsc;
    }
    seq[n++] = char(d);
    seq[n] = 0;
    for (const Sequence& s : kSequences)
      if (std::strcmp(s.text, seq) == 0) return s.key;
    bool prefix = false;
    for (const Sequence& s : kSequences)
      if (std::strncmp(s.text, seq, size_t(n)) == 0) prefix = true;
    if (!prefix || n >= 6) {
      // A sequence of no key we know (a function key with Shift, Ctrl or
      // Alt, say) is read to its final byte, so that none of it is taken
      // for typed characters.
      bool final = n > 1 && d >= 0x40 && d <= 0x7e;
      for (int k = 0; seq[0] == '[' && !final && k < 16; ++k) {
        int e = read_byte(50);
        if (e < 0) break;
        final = e >= 0x40 && e <= 0x7e;
      }
      return kKeyOther;
    }
  }
  return n == 0 ? kKeyEsc : kKeyOther;
}


bool probe_ansi() {
  if (!enter_raw_mode()) return false;
  const char ask[] = "\x1b[6n";
  screen_write(ask, sizeof ask - 1);
  screen_flush();
  int c = read_byte(150);
  bool present = false;
  if (c == 27) {
    // The report ends with "R" (the driver's answer to the request).
    for (int k = 0; k < 32; ++k) {
      int d = read_byte(150);
      if (d < 0 || d == 'R') break;
    }
    present = true;
  } else if (c < 0) {
    const char erase[] = "\b\b\b\b    \b\b\b\b";
    screen_write(erase, sizeof erase - 1);
  }
  leave_raw_mode();
  return present;
}

bool probe_sixel() {
  if (!enter_raw_mode()) return false;
  const char ask[] = "\x1b[c";
  screen_write(ask, sizeof ask - 1);
  screen_flush();
  // The answer: ESC [ ? p1 ; p2 ; ... c
  std::string answer;
  for (int k = 0; k < 64; ++k) {
    int d = read_byte(k == 0 ? 300 : 100);
    if (d < 0) break;
    if (d == 'c' && !answer.empty()) break;
    answer += char(d);
  }
  leave_raw_mode();
  std::size_t q = answer.find('?');
  if (answer.empty() || answer[0] != 27 || q == std::string::npos) return false;
  std::string params = answer.substr(q + 1) + ";";
  std::size_t start = 0;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (params[i] != ';') continue;
    if (params.compare(start, i - start, "4") == 0) return true;
    start = i + 1;
  }
  return false;
}

}  // namespace platform
