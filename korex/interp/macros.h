// Macros: named texts substituted into command lines before dispatch.
// A macro is a block of kind kBlockMacro whose data are its text and a NUL
// (the block's length field counts the NUL). Names beginning with "_" are
// local to the running do-file or program; names beginning with "S_" are
// system macros that survive "macro drop _all".
#pragma once
#include <string>
#include <string_view>

#include "korex/interp/blockstore.h"

namespace korex {

struct Interp;

inline constexpr int kMaxMacroText = 254;      // characters kept by macro define
inline constexpr int kMaxJoinedArguments = 255; // %_* may not expand to more
inline constexpr int kTooManyMacros = 920;

// Expands the macro references of in.tok.line in place (backquotes removed,
// %name and %_* replaced, rescanning until nothing is left). Returns 0, or
// 920 after printing "too many macros" when the line would reach the size of
// the line buffer or the references never settle (a macro that names itself).
[[nodiscard]] int expand_macros(Interp& in);

// The block of the macro, or kNoBlock.
BlockId find_macro(const Interp& in, std::string_view name);
// True and the macro's text when it exists.
bool get_macro(const Interp& in, std::string_view name, std::string& text);
// The text, or "" when there is no such macro.
std::string macro_or_empty(const Interp& in, std::string_view name);
// Replaces the macro by one holding `text`. Returns 0, or 950 when the store
// refused the block (it has printed "Insufficient memory for <name>").
// REQUIRES: name is 1..8 characters.
[[nodiscard]] int set_macro(Interp& in, std::string_view name, std::string_view text);
// Deletes the macro if it exists.
void delete_macro(Interp& in, std::string_view name);

// The start-up macros: S_ADO and the function-key macros F1..F10.
// Returns 0 or 950.
[[nodiscard]] int define_default_macros(Interp& in);

// Local macros of do-file and program levels. `depth` is the level's depth
// before it started. hide: every "_" macro becomes kind 1000 + depth.
// restore: every "_" macro is deleted and the hidden ones come back.
void hide_local_macros(Interp& in, int depth);
void restore_local_macros(Interp& in, int depth);
// Deletes _1, _2, ... up to the first number that has no macro.
void delete_numbered_arguments(Interp& in);

}  // namespace korex
