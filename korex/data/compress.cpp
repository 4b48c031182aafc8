// compress: each listed variable moves to the smallest storage type that
// holds every one of its values; nothing becomes float. A compressed
// variable ends up after all the others, in the order they were judged.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

constexpr int kBlock = 512;

int binary_exponent(double x) {
  if (x == 0) return -1023;
  int e = 0;
  std::frexp(x, &e);  // |x| = m 2^e with 0.5 <= m < 1
  return e - 1;
}

// The type a numeric variable can move to, or 0 when it stays. Returns 1
// through *stop after an interruption.
uint8_t numeric_candidate(Interp& in, int v, bool* stop) {
  const DataSet& data = in.data;
  const uint8_t type = data.type(v);
  uint8_t candidate = kTypeByte;
  double values[kBlock];
  for (int first = 1; first <= data.N; first += kBlock) {
    const int n = std::min(kBlock, data.N - first + 1);
    if (in.interrupted()) {
      *stop = true;
      return 0;
    }
    data.get_numbers(v, first, n, values);
    for (int k = 0; k < n; ++k) {
      const double x = values[k];
      if (is_missing(x)) continue;
      // |x| < 2^31 is e < 31; the test also turns away NaN and infinities.
      if (!(std::fabs(x) < 2147483648.0) || x == 2147483647.0 || x != double(int32_t(x))) return 0;
      const int e = binary_exponent(x);
      if (candidate == kTypeByte && (e >= 7 || x == 127)) {
        candidate = kTypeInt;
        if (type == kTypeInt) return 0;
      }
      if (candidate == kTypeInt && (e >= 15 || x == 32767)) {
        candidate = kTypeLong;
        if (type == kTypeFloat || type == kTypeLong) return 0;
      }
    }
  }
  return candidate == type ? 0 : candidate;
}

uint8_t string_candidate(Interp& in, int v, bool* stop) {
  const DataSet& data = in.data;
  const int width = type_width(data.type(v));
  if (width == 1) return 0;
  int longest = 1;
  char text[kMaxStringWidth + 1];
  for (int i = 1; i <= data.N; ++i) {
    if (in.interrupted()) {
      *stop = true;
      return 0;
    }
    data.get_string(v, i, text);
    int n = int(strnlen(text, size_t(width)));
    if (n == width) return 0;
    if (n > longest) longest = n;
  }
  return string_type(longest);
}

int find_by_name(const DataSet& data, const std::string& name) {
  for (int v = 1; v <= data.K; ++v)
    if (name == data.var(v).name) return v;
  return 0;
}

}  // namespace

// compress [varlist]
int cmd_compress(Interp& in, int /*arg*/) {
  in.decl.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly;
  in.decl.in = SyntaxDeclaration::InRule::kNo;
  in.decl.if_rule = SyntaxDeclaration::IfRule::kNo;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  DataSet& data = in.data;
  if (data.K == 0) return report_error(in, kErrNoDataInUse);
  if (data.N == 0) return 0;
  if (data.make_room(data.N) != 0) return report_error(in, kErrSystemLimit);

  struct Noted {
    std::string name;
    uint8_t type;
  };
  std::vector<Noted> noted;
  for (int v : in.parse.varlist) noted.push_back({data.var(v).name, data.type(v)});
  auto pass_of = [](uint8_t t) {
    if (t == kTypeFloat || t == kTypeLong || t == kTypeInt) return 0;
    if (t == kTypeDouble) return 1;
    return is_string_type(t) ? 2 : -1;
  };
  // The variables are judged in three passes; each one that shrinks is
  // recreated at the end beside the old one, which then goes. The moves are
  // planned here, with the room each step would need, and made in one pass
  // over the records at the end.
  struct Change {
    int v;
    uint8_t from, to;
  };
  std::vector<Change> changes;
  std::vector<bool> planned(size_t(data.K) + 1, false);
  int width = data.used_width();
  int failure = 0;  // internal error that ends the command once the moves before it are made
  for (int pass = 0; pass < 3 && failure == 0; ++pass) {
    for (const Noted& n : noted) {
      if (pass_of(n.type) != pass) continue;
      const int v = find_by_name(data, n.name);
      // A variable named twice is compressed already when it comes again.
      if (v == 0 || planned[size_t(v)]) continue;
      bool stop = false;
      const uint8_t to = pass == 2 ? string_candidate(in, v, &stop) : numeric_candidate(in, v, &stop);
      if (stop) {
        failure = kErrBreak;
        break;
      }
      if (to == 0) continue;
      if (data.K >= data.max_variables() - 1 || width + type_width(to) > data.record_width()) {
        failure = kErrNoRoomVariables;
        break;
      }
      width += type_width(to) - type_width(data.type(v));
      changes.push_back({v, data.type(v), to});
      planned[size_t(v)] = true;
    }
  }
  if (!changes.empty()) {
    std::vector<int> moved;
    std::vector<uint8_t> types;
    for (const Change& c : changes) {
      moved.push_back(c.v);
      types.push_back(c.to);
    }
    if (!data.move_to_end(moved, types)) return report_error(in, kErrNoRoomVariables);
    data.changed = true;
    char was[8], now[8];
    for (size_t k = 0; k < changes.size(); ++k) {
      const Change& c = changes[k];
      in.console.print_at(kLevelHeading, std::string(data.var(data.K - int(changes.size() - k) + 1).name) + " was ");
      in.console.print_at(kLevelResult, type_name(c.from, was));
      in.console.print_at(kLevelHeading, " now ");
      in.console.print_at(kLevelResult, std::string(type_name(c.to, now)) + "\n");
    }
  }
  if (failure != 0) return report_error(in, failure);
  return 0;
}

}  // namespace korex
