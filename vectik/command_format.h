// Command templates from a plotter description are data, not code: they are
// expanded here by our own small formatter, never handed to printf. A
// template may hold "%%" and conversions of the form
//   %[-+ #0][width][.precision]type
// where type is one of d i u x X o c (an integer argument) or s (a string
// argument). There are no length modifiers, no "*" widths and no "%n".
// Width and precision are at most three digits each.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vectik {

// What a template field may take: up to max_ints integer conversions, or
// (text fields) string conversions. A template that asks for anything else
// is rejected when the description is read.
struct TemplateArgs {
  int max_ints = 0;
  int max_strings = 0;
};

// 0 when every conversion of the template is allowed by args; -1 otherwise
// (unknown or malformed conversion, a type the field does not take, or more
// conversions than the field supplies).
int check_template(std::string_view format, TemplateArgs args);

// Appends the expansion of format to out. Integer conversions take the next
// value of ints, string conversions the next of strings; a conversion with no
// value left gets 0 or "". The template should have passed check_template;
// anything it does not accept is copied literally. Like the old command
// writer, the output stops at the first zero byte produced (a "%c" of 0).
void expand_template(std::string_view format, std::span<const int> ints,
                     std::span<const std::string_view> strings, std::string& out);

}  // namespace vectik
