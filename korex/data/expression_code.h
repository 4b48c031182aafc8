// The postfix code shared by the expression compiler and evaluator: one
// operation byte per item, some followed by one operand byte.
#pragma once
#include <cstdint>

namespace korex {

enum Op : uint8_t {
  // With an operand byte (see has_operand):
  kOpNumber = 1,        // constant pool index
  kOpString,            // string pool offset
  kOpVariable,          // numeric variable at the current observation
  kOpStringVariable,    // string variable at the current observation
  kOpSubscript,         // numeric variable at the observation on the stack
  kOpStringSubscript,   // string variable at the observation on the stack
  kOpMax,               // argument count
  kOpMin,
  kOpRecode,
  kOpSum,               // accumulator 1..5
  kOpCoefficient,       // marker before the constant of _b[] / _coef[]: term number
  kOpLastWithOperand = kOpCoefficient,

  // Without operand:
  kOpObsInGroup,        // _n
  kOpGroupSize,         // _N
  kOpOne,               // _cons
  kOpCapturedRc,        // _rc
  kOpOr, kOpAnd, kOpEq, kOpGe, kOpLe, kOpLt, kOpGt, kOpNe,
  kOpAdd, kOpSub, kOpMul, kOpDiv, kOpPow,
  kOpStrEq, kOpStrGe, kOpStrLe, kOpStrLt, kOpStrGt, kOpStrNe, kOpConcat,
  kOpNeg, kOpNot,
  kOpAbs, kOpSqrt, kOpLog, kOpExp, kOpSin, kOpCos, kOpAtan, kOpInt, kOpFloat, kOpSign, kOpMod,
  kOpCond, kOpAutocode, kOpGroup, kOpUniform, kOpResult,
  kOpNormprob, kOpInvnorm, kOpChiprob, kOpTprob, kOpFprob,
  kOpLength, kOpReal, kOpIndex, kOpStringOf, kOpSubstr, kOpLower, kOpUpper,
};

constexpr bool has_operand(uint8_t op) { return op >= kOpNumber && op <= kOpLastWithOperand; }

// Items that read other observations or work on strings: code with any of
// them is run one observation at a time.
constexpr bool single_observation_item(uint8_t op) {
  switch (op) {
    case kOpString: case kOpStringVariable: case kOpSubscript: case kOpStringSubscript:
    case kOpStrEq: case kOpStrGe: case kOpStrLe: case kOpStrLt: case kOpStrGt: case kOpStrNe: case kOpConcat:
    case kOpLength: case kOpReal: case kOpIndex: case kOpStringOf: case kOpSubstr: case kOpLower: case kOpUpper:
      return true;
    default:
      return false;
  }
}

// Items whose value follows the order or position of the observations
// evaluated (the generator's state, running sums, the observation number).
constexpr bool position_dependent_item(uint8_t op) {
  return op == kOpUniform || op == kOpSum || op == kOpObsInGroup || op == kOpGroup;
}

}  // namespace korex
