// The error reporter: internal error numbers to messages and return codes.
// Messages are printed at level 3 to screen and log; the caller returns the
// code it hands back.
#pragma once
#include <string_view>

namespace korex {

struct Interp;

// Internal numbers with their own meaning (most equal their return code).
enum InternalError : int {
  kErrBreak = 1,
  kErrNotOnXp = 2,
  kErrNeedsXp = 3,
  kErrSyntax = 4,
  kErrExpressionTooLong = 5,
  kErrBadFormat = 6,
  kErrDataWouldBeLost = 13,
  kErrNotWithBy = 15,
  kErrNoDataInUse = 17,
  kErrMustBeEmpty = 18,
  kErrNoEstimates = 19,
  kErrNotWithTest = 21,
  kErrNoTest = 22,
  kErrTooFewVariables = 102,
  kErrTooManyVariables = 103,
  kErrNotSorted = 105,
  kErrNumericVariable = 107,
  kErrStringVariable = 108,
  kErrTypeMismatch = 109,
  kErrNoVariables = 111,
  kErrTooManyValues = 134,
  kErrWeighted = 135,
  kErrLabelStrings = 181,
  kErrUnrecognized = 199,
  kErrNoscaleWeights = 401,
  kErrLogOpen = 604,
  kErrRecordTooLong = 611,
  kErrUnexpectedEof = 612,
  kErrNoDictionary = 613,
  kErrBadDictionary = 614,
  kErrNoRoomVariablesFile = 900,
  kErrNoRoomObservations = 901,
  kErrNoRoomVariables = 902,
  kErrNoRoom = 950,
  kErrSystemLimit = 1000,
  kErrTooManyBy = 1001,
  kErrNoFullscreen = 1010,
  kErrNoObservations = 2000,
  kErrModifyLabel = 7196,
  kErrFileSpec = 7197,
  kErrMultipleBy = 7198,
};

// Name error kinds.
enum NameError : int {
  kNameInvalid = 1,
  kNameInvalidVarname = 2,
  kNameAlreadyDefined = 3,
  kNameAmbiguous = 4,
  kNameNotFound = 5,
};

// Report error (internal number) -> return code.
int report_error(Interp& in, int internal_number);
// "%s not allowed" -> 101; "%s required" -> 100 (both roll back variables).
int report_not_allowed(Interp& in, std::string_view what);
int report_required(Interp& in, std::string_view what);
// Name errors, kinds 1-5.
int report_name_error(Interp& in, int kind, std::string_view name);
// Translates a negative find_variable result into its message and code.
int report_lookup_error(Interp& in, int negative_lookup, std::string_view name);
// "'%s' found where %s expected" at level 3; returns 198 (callers may return other codes).
int report_found_where(Interp& in, std::string_view token, std::string_view expected);
// "'<token>' invalid" with an optional suffix; returns 198.
int report_token_invalid(Interp& in, std::string_view token, std::string_view suffix = {});
// "insufficient observations" at level 3; returns 2001. For procedures that
// found observations, but too few to estimate anything.
int report_insufficient_observations(Interp& in);
// "numerical overflow" at level 3; returns 1400. For procedures whose sums
// of squares leave the range of doubles.
int report_numerical_overflow(Interp& in);
// File messages: "file <name> <text>".
int report_file_error(Interp& in, std::string_view name, int return_code);

}  // namespace korex
