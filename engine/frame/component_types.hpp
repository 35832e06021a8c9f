#pragma once
// Component type words: the first word of every component record in KK. The kind is |word| mod
// 1000; the thousands carry what the value depends on, and a negative word marks a value that
// depends on system variables (evaluated at every iteration). The same flags ride on the type word
// of a compiled function's head, whose kind part is the argument count.
#include "engine/frame/analysis_kinds.hpp"

namespace tirmex {

// Kinds of the network elements, by their type letters.
constexpr int kTypeVariable = 1;  // "%": an auxiliary variable defined by its equation
constexpr int kTypeR = 2;         // resistor
constexpr int kTypeL = 3;         // inductor
constexpr int kTypeC = 4;         // capacitor
constexpr int kTypeG = 5;         // conductance
constexpr int kTypeJ = 6;         // current source
constexpr int kTypeE = 7;         // voltage source
constexpr int kTypeM = 8;         // mutual inductance between two branch currents
// A resistor of fixed value stamped as the conductance 1/value, without a branch-current variable.
constexpr int kTypeReciprocalG = 9;
// A value statement (no type letter): it adds no equation; later records take its value code as an
// argument. The members of a matrix value follow as further records of this kind.
constexpr int kTypeAssignment = 10;
// The definition of a "%" variable that the elimination of explicit variables computes beforehand.
constexpr int kTypeExplicitDefinition = 11;
// The letters that share a kind with C, J and E; the letter table keeps them apart, the record
// holds the kind they share (code mod 10).
constexpr int kTypeDN = 14, kTypeQS = 16, kTypeBN = 17;
constexpr int kTypeCondition = 20;  // IF condition, followed by its jump record
constexpr int kTypeJump = 21;       // holds -(B + the number of components it jumps over)
constexpr int kTypeUserBloc = 30;
constexpr int kTypeStamp = 50;            // coefficient matrix of the variables (a matrix stamp)
constexpr int kTypeStampDerivative = 51;  // coefficient matrix of their time derivatives
constexpr int kTypeInitialValues = 90;    // + analysis kind: the INIT_ statements of a body
constexpr int kTypeModel = 100;           // "#"; 100 + m: an instance of model m

// The dependence flags of the thousands.
constexpr int kTypeKindModulus = 1000;
constexpr int kTimeFlag = 1000;       // the value depends on time
constexpr int kFrequencyFlag = 2000;  // on frequency
constexpr int kParameterFlag = 4000;  // on an ACCEPT, sweep or display parameter
constexpr int kComeFlag = 8000;       // on a parameter of the IPCOME list

// The network elements of a type letter, the "%" variable to the reciprocal G.
constexpr bool IsElementKind(int kind) { return kind >= kTypeVariable && kind <= kTypeReciprocalG; }
// Of these, the branches of the network: every element but the "%" variable.
constexpr bool IsBranchKind(int kind) { return kind >= kTypeR && kind <= kTypeReciprocalG; }

// The kind of a type word.
constexpr int TypeKind(int word) { return (word < 0 ? -word : word) % kTypeKindModulus; }
// The kind a type letter's code gives a record: DN, QS and BN take the kind of C, J and E.
constexpr int KindOfLetterCode(int code) { return code < kTypeCondition ? code % 10 : code; }

// The INIT_ record of an analysis kind (91 to 94), and back.
constexpr int InitialValuesType(int analysisKind) { return kTypeInitialValues + analysisKind; }
constexpr bool IsInitialValuesType(int word) {
  return word > kTypeInitialValues && word <= kTypeInitialValues + kAnalysisKinds;
}
constexpr int InitialValuesKind(int word) { return word - kTypeInitialValues; }

// Before model expansion, a C or G whose value is matrix stamp m names the stamp by 1000 x its own
// kind + m (4000 + m, 5000 + m); a model instance is 100 + m. A C's stamp multiplies the time
// derivatives.
constexpr int StampReference(int kind, int model) { return kTypeKindModulus * kind + model; }
constexpr bool IsStampReference(int word) { return word >= kTypeKindModulus * kTypeC; }
constexpr bool IsDerivativeStampReference(int word) {
  return word >= kTypeKindModulus * kTypeC && word < kTypeKindModulus * kTypeG;
}
constexpr int ReferencedModel(int word) {
  return IsStampReference(word) ? word % kTypeKindModulus : word - kTypeModel;
}

}  // namespace tirmex
