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

}  // namespace korex
