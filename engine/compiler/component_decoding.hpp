#pragma once
// The component decoder's state for one statement, shared by the statement automaton
// (component_decoder.cpp) and the value path with its operand classification
// (component_values.cpp). Used inside engine/compiler only.
#include <string>
#include <string_view>
#include <vector>

#include "engine/compiler/decoders.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/frame/record_views.hpp"

namespace tirmex {

// One row of the component data table (types 1 to 8).
struct ComponentData {
  int spec;         // defined variable: |spec| div 1000 its kind, |spec| mod 10 its word; > 0 always
  int nodes;        // node items
  int nodeSpec[2];  // per node item: kind * 100 + word
  int values;
  int words;  // record length L
};
const ComponentData* ComponentDataOf(int type);

// The KK position of the head record of the model at range-2 slot modelSlot, 0 when none.
int ModelHeadPosition(int modelSlot);
// Whether the model at range-2 slot modelSlot is a matrix stamp (its first component record has
// the type word 50): its head block has no argument kinds, its one argument is a value.
bool IsMatrixStamp(int modelSlot);
// The register of a name of the register-name range (0 when none), as an operand code B + k.
int RegisterCodeOf(std::string_view name);
// Enters the other name of the first unmarked ALIAS_NODE entry that names `item` into the name
// lookup's alias table with the node's slot.
void MapAliasNode(std::string_view item, int slot);

// What the operand classification needs of the statement being decoded.
struct OperandScope {
  const NetworkScope* scope;
  int e3;             // last-used slot of range 3
  int* e4;            // last-used slot of range 4 (names are added there)
  int firstArgument;  // the formal argument names of the enclosing model
  int lastArgument;
  int type;           // the component's type
  int componentSlot;  // the component's slot in range 3
};

// One operand name to its code and kind (0 a value, 1 node, 2 branch, 3 "%").
void ACHECK(std::string_view name, const OperandScope& s, int& code, int& kind);
// A leading numeric factor of the value text(pos..end); pos moves past its "*" (end + 2 when the
// number is the whole value).
bool NUMFAC(std::string_view text, int end, int& pos, double& factor);
// The value text(pos..end) as one direct call with plain operands: function, argument count and
// codes. True also when an error was recorded (callers test KSTAT).
bool SIMFUN(std::string_view text, int end, int pos, const OperandScope& s, int& function, int& arguments,
            std::vector<int>& codes);
// The packed state-slot kinds of function f; a function compiled for this statement gets its slot
// operands inserted. overflow: 1 more than 7 slots (or kinds from 32768), 2 no room in KF for them.
void FUNLNK(bool fresh, int f, int& kinds, int& overflow);
// A C or G value that names a matrix stamp becomes stamp(other operand); the stamp's model number.
bool RELOPS(StatementText& text, int from, int& end, int& stampModel);

class ComponentDecoder {
 public:
  // DECOMP's errors by local index (kDecompMessages gives their message numbers); kReported: the
  // error has been reported where it arose.
  enum Error {
    kReported = 0,
    kUnknownType,           // 342
    kTooManyComponents,     // 228
    kNameUsed,              // 343
    kRegisterFull,          // 201: also no room in the code for the record
    kTypeVariables,         // 202: too many system variables for the component type
    kReferenceNode,         // 344
    kVariablesFull,         // 216
    kArgumentType,          // 345
    kUndefinedModel,        // 339
    kExternalNodes,         // 346
    kMemoryReferences,      // 221: more than 7 DEL or OLD references
    kModelArguments,        // 347
    kModelArgumentKind,     // 348
    kArgumentCount,         // 349
    kFormat,                // 5
    kComponentValues,       // 350
    kConstantName,          // 351
    kArgumentName,          // 352
    kSystemDependentValue,  // 353
    kValueCount,            // 354
    kNoVariable,            // 355: the referenced component defines no system variable
    kVariableKind,          // 356: nor one of the right kind
    kTooFewNodes,           // 357
    kNameInIf,              // 358: the same name in two branches of an IF
    kFunctionsFull,         // 232
    kUnknownProcedure,      // 415
    kRelationalSyntax,      // 18
    kLoopInIf,              // 291
    kShortcirContext,       // 116
    kShortcirInIf,          // 117
    kProcedureInIf,         // 131
    kDelayNotAllowed,       // 139
    kUserblocVariables,     // 158
    kPwlValue,              // 165
    kPwlInIf,               // 166
    kShortedSource,         // 457
    kBranchValues,          // 259
    kMatrixNotFound,        // 274
    kMatrixNotFromFile,     // 275
    kMatrixUpdatePlace,     // 276
    kIdentifierTooLong,     // 206
    kSplineArguments,       // 751
    kSplineExpression,      // 752
    kSplineTable,           // 753
    kBufferOverflow,        // 3: the statement buffer overflowing when a table name gets its "$"
    kFunctionCodeFull       // 209: no room in KF for the state-slot operands of a value's function
  };
  ComponentDecoder(NetworkScope& scope, StatementText& text, int from, int to);
  void Run();

 private:
  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  bool Decode();
  bool Prologue();
  bool NameItem(std::string_view item, int delimiter);
  bool LocalDefinition(std::string_view item);
  bool NodeItem(std::string_view item, int delimiter);
  bool ModelName(std::string_view item);
  bool ModelArgument(std::string_view item);
  bool EndOfInstance();
  bool Value();
  bool CompileValue(int pos, int& end, int& function, int& arguments, std::vector<int>& codes, bool& fresh);
  bool CheckTableCall(std::string_view name, int open, int& end);
  // Replaces text(from..to) of the value by a shorter text; the statement's end moves with it.
  void ReplaceText(int from, int to, std::string_view replacement, int& end);
  bool DefineVariable(int spec);
  bool EndOfStatement();
  bool ElseRuleAllows(int latestSlot) const;
  bool Contains(std::string_view pattern) const;
  bool NodesComplete();
  OperandScope Operands();
  // The branch record being built (its length L_ is set once the type is known).
  BranchRecord Record() const { return BranchRecord(KK, scope_.KPOS, L_ - 4); }

  NetworkScope& scope_;
  StatementText& text_;
  const int from_;
  int to_;
  const bool generated_;
  int e3_, e4_;
  int position_;
  const int recordStart_;
  int error_ = 0;
  bool done_ = false;  // nothing of a component was written (a single name)

  std::string name_;        // as written
  std::string registered_;  // as entered in range 3
  int type_ = 0;
  int fullCode_ = 0;
  int L_ = 0;
  int spec_ = 0;
  int nodesExpected_ = 0;
  int nodesRead_ = 0;
  int nodeSpec_[2] = {};
  int valuesLeft_ = 0;
  int componentSlot_ = 0;
  int componentCode_ = 0;  // 2B + k, or 0 for a local definition other than a condition
  bool localDefinition_ = false;
  bool redefinition_ = false;
  int earlierRecord_ = 0;
  bool pwl_ = false;
  bool shortcir_ = false;
  bool hasEquals_ = false;
  int modelContext_ = 0;
  int matrixUpdate_ = 0;  // the matrix whose elements the statement updates
  int recordLength_ = 0;
  // Model instances.
  int modelSlot_ = 0;
  int modelHead_ = 0;
  int stampType_ = 0;
  int parameters_ = 0, externalNodes_ = 0, instanceLength_ = 0, defaultSlot_ = 0, copies_ = 0;
  int argumentsGiven_ = 0;
  std::vector<int> systemArguments_, valueArguments_;
};

}  // namespace tirmex
