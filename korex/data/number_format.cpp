// The display routine: f and s as the C conversions, e with a fixed mantissa
// layout, and the general form g computed on a 16-digit decimal string.
#include "korex/data/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "korex/data/storage_type.h"

namespace korex {

namespace {

constexpr int kSignificantDigits = 16;  // digits of "%22.15e"
constexpr int kGeneralMaxWidth = 16;     // wider g formats get leading blanks
constexpr int kGeneralMaxDigits = 13;
// The longest text: an f form of the largest double with 99 decimals.
constexpr size_t kLongestText = 309 + 1 + 99 + 99;

// The missing value 2^333 itself (and anything that is not a number) shows
// as "."; every other double is a number, however large.
bool shows_as_missing(double x) { return !std::isfinite(x) || x == kMissing; }

// Output buffer with bounds: text beyond the room is counted, not written.
struct Text {
  char* buf;
  size_t size;
  size_t length = 0;
  void put(char c) {
    if (length + 1 < size) buf[length] = c;
    ++length;
  }
  void put(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) put(s[i]);
  }
  void blanks(int n) {
    for (int i = 0; i < n; ++i) put(' ');
  }
  size_t finish() {
    if (size > 0) buf[std::min(length, size - 1)] = '\0';
    return length;
  }
};

// "%02d": at least two digits (three for exponents of 100 and more).
void put_exponent_digits(Text& t, int e) {
  if (e >= 100) t.put(char('0' + e / 100 % 10));
  t.put(char('0' + e / 10 % 10));
  t.put(char('0' + e % 10));
}

void put_missing(Text& t, int width) {
  t.blanks(width - 1);
  t.put('.');
}

// The decimal digits of a number for the general form: D holds `count`
// digits, the number is 0.D x 10^P.
struct Digits {
  char d[kSignificantDigits + 2] = {};
  int count = kSignificantDigits;
  int P = 0;
  bool negative = false;

  explicit Digits(double x) {
    // Whole numbers below 10^15 are exact in binary: their digits directly.
    if (x == std::trunc(x) && std::fabs(x) < 1e15) {
      negative = x < 0;
      uint64_t n = uint64_t(std::fabs(x));
      char rev[20];
      int k = 0;
      do {
        rev[k++] = char('0' + n % 10);
        n /= 10;
      } while (n != 0);
      P = x == 0 ? 1 : k;  // "%.15e" writes 0 as 0.000...e+00
      for (int i = 0; i < kSignificantDigits; ++i) d[i] = i < k ? rev[k - 1 - i] : '0';
      return;
    }
    // Otherwise the digits of "%.15e" (to_chars gives the same, correctly rounded).
    char tmp[40];
    auto r = std::to_chars(tmp, tmp + sizeof tmp - 1, x, std::chars_format::scientific, kSignificantDigits - 1);
    *r.ptr = '\0';
    const char* p = tmp;
    while (*p == ' ') ++p;
    if (*p == '-') {
      negative = true;
      ++p;
    }
    int n = 0;
    for (; *p != '\0' && *p != 'e' && n < kSignificantDigits; ++p)
      if (*p >= '0' && *p <= '9') d[n++] = *p;
    while (n < kSignificantDigits) d[n++] = '0';
    while (*p != '\0' && *p != 'e') ++p;
    int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    P = exponent + 1;
  }

  // Rounds to k digits on the digits as they stand; true when the carry ran
  // out of the first digit (P grew by one).
  bool round_to(int k) {
    if (k <= 0) return false;
    if (k >= count) {
      while (count < k) d[count++] = '0';
      return false;
    }
    bool up = d[k] >= '5';
    count = k;
    if (!up) return false;
    for (int i = k - 1; i >= 0; --i) {
      if (d[i] < '9') {
        ++d[i];
        return false;
      }
      d[i] = '0';
    }
    d[0] = '1';
    for (int i = 1; i < k; ++i) d[i] = '0';
    ++P;
    return true;
  }
  char at(int i) const { return i < count ? d[i] : '0'; }
};

void put_general_e(Text& t, Digits D, int lead, int w) {
  int m = std::max(w - 6, 2);
  D.round_to(m);
  t.blanks(lead);
  t.put(D.negative ? '-' : ' ');
  t.put(D.at(0));
  t.put('.');
  for (int i = 1; i < m; ++i) t.put(D.at(i));
  t.put('e');
  int e = D.P - 1;
  t.put(e >= 0 ? '+' : '-');
  put_exponent_digits(t, std::abs(e));
}

void put_general_fixed(Text& t, const Digits& D, int lead, int w, int d) {
  const int P = D.P;
  int F = P >= 0 ? w - 2 - P : w - 2;
  if (F < 0) F = 0;
  // The fraction columns: -P zeros (P < 0), then the digits after the integer part.
  char frac[kSignificantDigits * 2 + 8];
  int nf = 0;
  for (int i = 0; i < F && nf < int(sizeof frac); ++i) {
    if (P < 0)
      frac[nf++] = i < -P ? '0' : D.at(i + P);
    else
      frac[nf++] = D.at(P + i);
  }
  int blanks = lead;
  while (nf > d && frac[nf - 1] == '0') {
    --nf;
    ++blanks;
  }
  bool ends_with_point = nf == 0;
  if (ends_with_point) ++blanks;  // the point goes, a blank keeps the width
  t.blanks(blanks);
  t.put(D.negative ? '-' : ' ');
  for (int i = 0; i < P; ++i) t.put(D.at(i));
  if (!ends_with_point) {
    t.put('.');
    t.put(frac, size_t(nf));
  }
}

void put_general(Text& t, int w, int d, double x) {
  int lead = 0;
  if (w > kGeneralMaxWidth) {
    lead = w - kGeneralMaxWidth;
    w = kGeneralMaxWidth;
    d = std::min(d, kGeneralMaxDigits);
  }
  // The e-form rounds the full digits again: rounding an already rounded
  // text would lose digits when it has fewer than the mantissa needs.
  const Digits all(x);
  Digits D = all;
  if (D.P > 0) {
    int A = w - 2;
    D.round_to(A);
    if (A < D.P)
      put_general_e(t, all, lead, w);
    else
      put_general_fixed(t, D, lead, w, d);
    return;
  }
  int A = w + D.P - 2;
  if (A <= 0) {
    put_general_e(t, all, lead, w);
    return;
  }
  if (D.round_to(A)) {
    D.d[D.count] = '0';  // the carry made one digit more
    ++D.count;
  }
  if (D.P >= -4)
    put_general_fixed(t, D, lead, w, d);
  else
    put_general_e(t, all, lead, w);
}

void put_exponential(Text& t, int w, int d, double x) {
  int wide = std::max(w, d + 7);
  char tmp[160];
  auto r = std::to_chars(tmp, tmp + sizeof tmp - 1, std::fabs(x), std::chars_format::scientific, d);
  *r.ptr = '\0';
  // tmp is "D[.ddd]e±XX"
  const char* e = std::strchr(tmp, 'e');
  if (e == nullptr) return;
  t.blanks(wide - (d + 7));
  t.put(x < 0 ? '-' : ' ');
  t.put(tmp[0]);
  t.put('.');
  if (d > 0) t.put(tmp + 2, size_t(e - (tmp + 2)));
  t.put('e');
  int exponent = std::atoi(e + 1);
  t.put(exponent < 0 ? '-' : '+');
  put_exponent_digits(t, std::abs(exponent));
}

bool read_digits(std::string_view s, size_t& i, int max_digits, int* value) {
  int n = 0, v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (++n > max_digits) return false;
    v = v * 10 + (s[i] - '0');
    ++i;
  }
  if (n == 0) return false;
  *value = v;
  return true;
}

}  // namespace

bool parse_display_format(std::string_view text, DisplayFormat* out, bool for_format_command) {
  if (text.size() < 3 || text[0] != '%') return false;
  if (for_format_command && text.size() > 6) return false;
  size_t i = 1;
  DisplayFormat f;
  if (text.back() == 's') {
    if (!read_digits(text, i, 3, &f.width) || i != text.size() - 1) return false;
    if (f.width < 1 || (for_format_command && f.width > 128)) return false;
    f.digits = 0;
    f.letter = 's';
    *out = f;
    return true;
  }
  if (!read_digits(text, i, 2, &f.width)) return false;
  if (i >= text.size() || text[i] != '.') return false;
  ++i;
  if (!read_digits(text, i, 2, &f.digits)) return false;
  if (i != text.size() - 1) return false;
  char letter = text[i];
  if (letter != 'g' && letter != 'f' && letter != 'e') return false;
  if (f.width < 1) return false;
  if (for_format_command && f.digits >= f.width) return false;
  f.letter = letter;
  *out = f;
  return true;
}

size_t format_number(const DisplayFormat& f, double x, char* buf, size_t size) {
  Text t{buf, size};
  if (x == 0) x = 0;  // no "-0"
  if (shows_as_missing(x)) {
    put_missing(t, f.width);
    return t.finish();
  }
  switch (f.letter) {
    case 'f': {
      // "%w.df": the digits right-aligned in w columns.
      char tmp[512];
      auto r = std::to_chars(tmp, tmp + sizeof tmp, x, std::chars_format::fixed, f.digits);
      size_t n = r.ec == std::errc() ? size_t(r.ptr - tmp) : 0;
      if (int(n) < f.width) t.blanks(f.width - int(n));
      t.put(tmp, n);
      break;
    }
    case 'e':
      put_exponential(t, f.width, f.digits, x);
      break;
    case 's':
      put_general(t, f.width, 0, x);
      break;
    default:
      put_general(t, f.width, f.digits, x);
      break;
  }
  return t.finish();
}

void format_number(const DisplayFormat& f, double x, std::string& out) {
  char tmp[kLongestText + 1];
  size_t n = format_number(f, x, tmp, sizeof tmp);
  out.assign(tmp, std::min(n, sizeof tmp - 1));
}

void format_number(std::string_view format, double x, std::string& out) {
  DisplayFormat f;
  if (!parse_display_format(format, &f)) f = DisplayFormat{};
  format_number(f, x, out);
}

std::string formatted_number(std::string_view format, double x) {
  std::string out;
  format_number(format, x, out);
  return out;
}

void format_string(const DisplayFormat& f, std::string_view text, std::string& out) {
  out.clear();
  if (int(text.size()) < f.width) out.assign(size_t(f.width) - text.size(), ' ');
  out.append(text);
}

std::string_view trim_blanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace korex
