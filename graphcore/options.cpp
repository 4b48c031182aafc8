/*
 * Turns the command-line arguments into a CommandLine of image requests, options in the order
 * given, and per-image settings. The arguments are joined into one tail, which a tokenizer splits
 * again: file names and letter options up to the first comma that ends a token, named options
 * after it. Both kinds of option end in apply_option, which parses the value by its table row.
 * Per-image values are handed out only after the scan, when the number of files is known. Entries
 * keep pointers to their rows, so the table must outlive the result.
 */
#include "graphcore/options.h"

#include "graphcore/byte_reader.h"
#include "graphcore/tokenizer.h"
#include "platform/files.h"

namespace graphcore {

namespace {

constexpr std::size_t kTailLimit = 254;
constexpr int kValueSpace = 256;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int fail(TextSink& console, const char* format, std::string_view a) {
  // The view need not end in a zero, which "%s" requires, so the text is copied first.
  std::string text(a);
  print(console, format, text.c_str());
  console.write("\n");
  return kOptionFailure;
}

// Records one option, shared by the letter and the named form. An empty value is accepted for
// every type and leaves has_value false; a flag accepts nothing else. Repeated options are each
// appended, not merged.
int apply_option(const OptionRow* row, std::string_view value, CommandLine& result,
                 TextSink& console) {
  std::string name(row->name);
  std::string text(value);
  OptionEntry entry;
  entry.row = row;
  if (!value.empty()) {
    if (row->type == ValueType::flag) {
      print(console, "Invalid argument '%s' for \"%s\" option\n", text.c_str(), name.c_str());
      return kOptionFailure;
    }
    std::uint8_t parsed[kValueSpace];
    int n = parse_value(row->type, value, parsed, row->minimum, row->maximum, kValueSpace);
    // Tested before the general n < 0 case so that missing values get their own message.
    if (n == kTooFewValues) return fail(console, "Missing value(s) for '%s' option.", row->name);
    if (n < 0) {
      print(console, "Invalid argument '%s' for \"%s\" option\n", text.c_str(), name.c_str());
      return kOptionFailure;
    }
    entry.has_value = true;
    entry.text = text;
    // Only the n bytes that parse_value reports are kept, not the whole buffer.
    entry.bytes.assign(parsed, parsed + n);
  }
  result.options.push_back(std::move(entry));
  return 0;
}

int apply_letter_option(std::string_view word, std::span<const OptionRow> table,
                        CommandLine& result, TextSink& console) {
  std::string_view value;
  const OptionRow* row = find_letter_option(word, value, table);
  if (row == nullptr) return fail(console, "Unrecognized option: %s", word);
  return apply_option(row, value, result, console);
}

// Works on the token just read and the delimiter that ended it. For "copies(3)" the token is
// "copies(3" and the delimiter ")", which split into the name "copies" and the value "3". A ")"
// without "(", or a "(" in a token that ended at something else, is refused.
int apply_named_option(const Tokenizer& t, std::span<const OptionRow> table, CommandLine& result,
                       TextSink& console) {
  std::string_view token(t.token);
  std::size_t open = token.find('(');
  std::string_view name, value;
  if (t.delimiter == ')') {
    if (open == std::string_view::npos) return fail(console, "Missing parentheses: '%s'", token);
    name = token.substr(0, open);
    value = token.substr(open + 1);
    if (name.empty()) return fail(console, "Bad expression: (%s)", name);
  } else {
    // Blanks next to each other give empty tokens, which are no error.
    if (token.empty()) return 0;
    if (open != std::string_view::npos) return fail(console, "Missing parentheses: '%s'", token);
    name = token;
  }
  const OptionRow* row = find_named_option(name, table);
  if (row == nullptr) return fail(console, "Unrecognized option: %s", name);
  return apply_option(row, value, result, console);
}

bool is_per_image(char letter) {
  return letter == 'W' || letter == 'R' || letter == '|' || letter == '_' || letter == '^';
}

// Gives each image request one value of every per-image option, in order.
int hand_out_per_image(CommandLine& result, TextSink& console) {
  for (const OptionEntry& entry : result.options) {
    if (!entry.has_value || !is_per_image(entry.row->letter)) continue;
    const std::vector<std::uint8_t>& b = entry.bytes;
    // The first parsed byte is the number of values, and byte values follow it: 2, 50, 75 gives
    // the first image 50 and the second 75. Images beyond the count keep what they had, while more
    // values than images is an error.
    int count = b.empty() ? 0 : b[0];
    if (static_cast<std::size_t>(count) > result.images.size()) {
      return fail(console, "Too many values for '%s' option.", entry.row->name);
    }
    for (int k = 0; k < count; ++k) {
      ImageRequest& image = result.images[static_cast<std::size_t>(k)];
      if (entry.row->letter == 'W') {
        std::string_view id = name_list_entry(b.data(), static_cast<int>(b.size()), k);
        if (!id.empty()) {
          image.has_id = true;
          image.id.assign(id);
        }
        continue;
      }
      int v = b[static_cast<std::size_t>(k) + 1];
      switch (entry.row->letter) {
        // Sets both directions, so the order of options matters: "/R50 /RY80" ends with rows at 80
        // and columns at 50, while the reverse order gives 50 for both.
        case 'R': image.row_percent = image.column_percent = v; break;
        case '|': image.row_percent = v; break;
        case '_': image.column_percent = v; break;
        case '^': image.text_percent = v; break;
        default: break;
      }
    }
  }
  return 0;
}

// True when an argument with "/" in it is the name of an existing graph
// file (as given, or with the default extension).
bool names_graph_file(std::string_view argument) {
  // A comma can introduce the named options, so an argument holding one is left for the scanner to
  // split.
  if (argument.find('/') == std::string_view::npos || argument.find(',') != std::string_view::npos) {
    return false;
  }
  std::string name(argument);
  return platform::file_exists(name) || platform::file_exists(name + ".GPH");
}

}  // namespace

void graph_file_arguments(std::span<const std::string_view> arguments,
                                 std::vector<std::string>& storage,
                                 std::vector<std::string_view>& result) {
  storage.clear();
  result.clear();
  // The views in result point into these strings. Reserving room for every argument keeps
  // push_back from moving them, which could leave earlier views dangling.
  storage.reserve(arguments.size());
  for (std::string_view argument : arguments) {
    if (names_graph_file(argument)) {
      std::string native(argument);
      for (char& c : native) {
        if (c == '/') c = '\\';
      }
      storage.push_back(std::move(native));
      result.push_back(storage.back());
    } else {
      result.push_back(argument);
    }
  }
}

std::string command_tail(std::span<const std::string_view> arguments) {
  std::string tail;
  for (std::string_view argument : arguments) {
    tail.push_back(' ');
    tail.append(argument);
  }
  tail.push_back('\r');
  // The cut comes before the end byte is added, so that byte is present even in a full tail, which
  // is then 255 characters long. A cut tail loses its carriage return.
  if (tail.size() > kTailLimit) tail.resize(kTailLimit);
  tail.push_back(static_cast<char>(kEndOfDataByte));
  return tail;
}

const OptionRow* find_named_option(std::string_view word, std::span<const OptionRow> table) {
  for (const OptionRow& row : table) {
    // The abbreviation length settles names that share a beginning: "dev" is too short for devmap,
    // which needs 6 letters, and so matches devfile. A word longer than the name never matches.
    if (word.size() >= static_cast<std::size_t>(row.abbreviation) && word.size() <= row.name.size() &&
        row.name.substr(0, word.size()) == word) {
      return &row;
    }
  }
  return nullptr;
}

const OptionRow* find_letter_option(std::string_view word, std::string_view& value,
                                    std::span<const OptionRow> table) {
  value = {};
  if (word.empty()) return nullptr;
  char letter = upper(word[0]);
  std::size_t rest = 1;
  // "%" is another way to write R, and R followed by Y, X or T selects the row, column or text
  // size option. "ry50" becomes the letter "|" with the value "50", and "%50" becomes R with "50".
  if (letter == '%') letter = 'R';
  if (letter == 'R' && word.size() > 1) {
    char second = upper(word[1]);
    if (second == 'Y' || second == 'X' || second == 'T') {
      letter = second == 'Y' ? '|' : second == 'X' ? '_' : '^';
      rest = 2;
    }
  }
  for (const OptionRow& row : table) {
    if (row.letter == letter) {
      value = word.substr(rest);
      return &row;
    }
  }
  return nullptr;
}

int scan_command_line(std::span<const std::string_view> arguments, CommandLine& result,
                      TextSink& console, std::span<const OptionRow> table) {
  result = CommandLine{};
  std::vector<std::string> storage;
  std::vector<std::string_view> given;
  // Must come before the tail is built: once the arguments are joined, a "/" in a folder name
  // would be read as the start of an option.
  graph_file_arguments(arguments, storage, given);
  std::string tail = command_tail(given);
  ByteReader reader;
  if (attach_text(reader, tail, "command line") != 0) return kNoBufferCode;
  Tokenizer t;
  // File names on this system are often longer than the old 80-character
  // token; a token may take the whole command tail rather than being cut in
  // two (which would turn one long name into two requests).
  start_tokenizer(t, reader, tail.size());

  static const DelimiterSet file_part = DelimiterSet::of("\t\r/ ,", true);
  // "/" is not in this set, so the value of a letter option may contain one; a blank is needed
  // before the next "/" option.
  static const DelimiterSet option_word = DelimiterSet::of(" ,", true);
  static const DelimiterSet named_part = DelimiterSet::of("\t\r) ", true);

  do {
    int rc = next_token(t, file_part);
    if (rc != 0) return rc;
    // The name is stored before the delimiter is looked at, so "A.GPH/R50" gives both a file and
    // an option. Empty tokens between delimiters add no image.
    if (!t.token.empty()) {
      ImageRequest image;
      image.file = t.token;
      if (result.images.empty()) result.first_file = t.token;
      result.images.push_back(std::move(image));
    }
    if (t.delimiter == '/') {
      rc = next_token(t, option_word);
      if (rc != 0) return rc;
      if (t.token.empty()) return fail(console, "Illegal use of: '%s'", "/");
      rc = apply_letter_option(t.token, table, result, console);
      if (rc != 0) return rc;
    }
  } while (t.delimiter != ',' && t.delimiter != kEndOfDataByte);

  while (t.delimiter != kEndOfDataByte) {
    int rc = next_token(t, named_part);
    if (rc != 0) return rc;
    rc = apply_named_option(t, table, result, console);
    if (rc != 0) return rc;
  }
  return hand_out_per_image(result, console);
}

}  // namespace graphcore
