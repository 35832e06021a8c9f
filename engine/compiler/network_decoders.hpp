#pragma once
// The decoders of the network subsection and of model bodies: the statement loop NETWRK, the node
// aliases, the statement decoder DEKOD that recognises a statement's shape, and the component
// decoder DECOMP with its value path, which writes the component records into KK. Also the records
// that these decoders share with the conditional reader, the loop collector and the model
// definitions, and the entries by which those plug into the statement loop.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/compiler/decoders.hpp"
#include "engine/compiler/expression_compiler.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {

// What the network decoders hand each other for one statement group (a network or a model body).
struct NetworkScope {
  int NARG = 0;     // formal arguments of the enclosing model (0 in $NET)
  int KPOS = 0;     // KK position of the next component record
  int KLEN = 0;     // length of the record last built
  int COMPFST = 0;  // first component slot of the scope (range 3)
  int SYSFST = 0;   // first system-variable slot of the scope (range 4); codes are slot - SYSFST + 1
  int LOCEND = 0;   // last slot of range 5 before the local names of the statement group
  int RCODE = 0;    // last transition code of the component decoder (19 after ALIAS_NODE)
};

// Offsets of component codes above 2B: components 1 to 22500, then the formal model arguments.
constexpr int kFormalArgumentOffset = 22500;

// The IF-THEN-ELSE constructs open in the statement group (kept by the conditional reader).
constexpr int kIfLevels = 20;
struct IfConstructRecord {
  int depth = 0;
  Table1<int, kIfLevels> ifLabel;    // label index of each open level's IF
  Table1<int, kIfLevels> elseLabel;  // label index of its ELSE, 0 until met
  // Each open level's IF(condition)THEN as the statement wrote it, which names the construct when
  // the subsection ends with it still open.
  Table1<FixedText<73>, kIfLevels> ifText;
  int constructCount = 0;
  // Every construct of the run as its statement wrote IF(condition)THEN, by construct count: the
  // name of a condition the numerical work reports.
  std::vector<std::string> written;
  // Per level 0 to 20: a condition in force there depends on system variables.
  Table<int, 0, kIfLevels> systemDependent;
};
extern IfConstructRecord IfConstructs;

// Per name-store slot: the IF depth at which the component or label was defined.
extern Table1<unsigned char, NWWCOF> ComponentLevel;

// The ALIAS_NODE statements: both names and the mark (the argument, 1 or 2, that names the node);
// an entry whose first name begins with NUL is free.
constexpr int kAliasNodeEntries = NWWALI;
struct AliasNodeTable {
  Table1<FixedText<32>, kAliasNodeEntries> first, second;
  Table1<int, kAliasNodeEntries> mark;
};
extern AliasNodeTable AliasNodes;

// The function numbers whose values call ZEROREF directly, each once (read by the model processing).
struct ZerorefListRecord {
  int count = 0;
  Table1<int, NWWWRK> function;
};
extern ZerorefListRecord ZerorefList;

// The threshold and event arguments of the run (ZEROREF calls of network statements).
constexpr int kEventTimes = 400;
struct EventArgumentRecord {
  // Per time event the value code of its time (B + i), negated for TIME+x and x+TIME; 0 ends.
  Table1<int, kEventTimes + 1> time;
  // Per time event -1, or the code of its third argument.
  Table1<int, kEventTimes + 1> hint;
  int counter = 0;           // events counted since the last EVTGEN
  int auxiliaryCounter = 0;  // the auxiliary variables of expression events, %#Z####nn
  int expressionCount = 0;   // entries aux=expression of the key-value table
};
extern EventArgumentRecord EventArguments;
// THRARG has been run on the statement being decoded: CONDI runs it once on the whole statement
// before the IF prefixes are consumed, and DEKOD then leaves the rest alone. Cleared for every
// fresh statement.
extern bool ThresholdsCompiled;
// The auxiliary variables of Laplace gains, %#L####nn.
extern int LaplaceAuxiliaryCount;
// Empties the records of the constructs (IF, loops, events, Laplace gains) for a new run.
void ResetConstructRecords();

// USERBLOC statements decoded in the run.
extern int UserBlocCount;

// Per model m (its position in range 2): the slot after its last system variable; entry 0 the
// first system-variable slot of the description.
constexpr int kModelNames = 899;
extern Table<int, 0, kModelNames> ModelVariableLimits;

// Empties the records of the network decoders (each run).
void ResetNetworkRecords();
// Empties the auxiliary-name counter of the statement decoder (each run).
void ResetStatementDecoderRecords();
// Empties the user-prefix table and the model marks (each run).
void ResetModelDefinitionRecords();
// Whether the model at range-2 slot modelSlot was given defaults by a DEF statement.
bool ModelHasDefaults(int modelSlot);

// ---------------------------------------------------------------------------------------------
// The decoders.

// Decodes the statements of $NET or of a model body up to END. firstArgument >= 0 (a model) makes
// the head statements DEF and PREFIX come first.
void NETWRK(int NARG, int SYSFST, int& length, int firstArgument, int lastArgument, int longNameFlag);
// The $NET subsection as the input decoding driver calls it.
void NetworkSubsection(DecoderCall& call);
// ALIAS_NODE(a,b): false when the statement is no such statement.
bool SAME(int length, int firstNameSlot);
// Decodes one statement of a network or model body (statement buffer 1..length).
void DEKOD(NetworkScope& scope, int& length);
// The kind (0 to 3) of parameter argument k of the model at range-2 slot modelSlot; -1 beyond them.
int UNPACK(int modelSlot, int k);
// Decodes one component statement text(from..|to|) into a record at scope.KPOS; a negative `to`
// marks a statement that a decoder generated.
void DECOMP(NetworkScope& scope, StatementText& text, int from, int to);

// ---------------------------------------------------------------------------------------------
// The constructs of a statement group.

// The conditional reader: consumes IF(...)THEN prefixes (each becomes a condition component and a
// jump record); position stays 0 when none was consumed, else the rest is at the buffer's start.
void CONDI(int& position, int& last, NetworkScope& scope);
// ELSE and ENDIF at the start of a statement: true when taken (also after an error).
bool ELSEND(int& last, NetworkScope& scope);
// A FOR-DO loop header (or an ENDDO with no loop open): true when the whole nest was read, expanded
// and decoded, also after an error.
bool FORDO(int& position, int& last, NetworkScope& scope);
// A statement with bracketed index expressions outside loops.
void DecodeBracketStatement(int& last, NetworkScope& scope);
// ZEROREF calls of text(from..end) become time events, reference events or expression events.
void THRARG(NetworkScope& scope, StatementText& text, int from, int& end);
// LAPLACE values are brought into the form name=LAPLACE(gain,arguments).
void LAPDAT(NetworkScope& scope, int from, int& length);
// No transfer function is simulated: each component whose value is a LAPLACE takes its gain, and
// a note says so, on the console at its statement and in the listing after the description, whose
// lines are echoed only once the next one is read.
void WriteLaplaceNotes();
void ResetLaplaceNotes();
// Initial-value statements INIT_DC, INIT_TRANS, INIT_PER, INIT_AC: true when taken.
bool INICHK(StatementText& text, int from, int to, NetworkScope& scope, int e3, int e4, int firstArgument,
            int lastArgument);

// ---------------------------------------------------------------------------------------------
// Where the decoders of the other statement groups (model heads, matrices, procedure and model
// references) plug into the network decoder.

// The head statements DEF and PREFIX of a model body; true when the statement was one of them.
bool ModelHeadStatement(int& length, int firstArgument, int lastArgument, int longNameFlag);
// A matrix statement of the network: true when taken; newLength the rewritten length or 0.
bool NETMAT(int length, int& newLength, NetworkScope& scope);
// Matrix element references on the right side of a network statement.
void MATOPS(int& length, int model);
// The matrix part of a component statement (text(from..|to|), to keeps its sign when the length
// changes): element references are rewritten; the result is the matrix whose elements the
// statement updates (name.(i,j)=...), 0 for none or after an error (KSTAT tells).
int MatrixElementReferences(StatementText& text, int from, int& to, int modelContext);
// What PROARG finds: a procedure reference, or why the text is none (PROREF reports each under its
// own number, as its errors 1 to 8).
enum ProcedureArguments {
  kProcedureReference = 0,
  kProcedureNoOpening,     // no "(" within a name's length
  kProcedureNoClosing,     // the text does not end with ")"
  kProcedureUnknown,       // no function of that name
  kProcedureBuiltin,       // a built-in function
  kProcedureTable,         // a table
  kProcedureNotCompiled,   // a function whose code is missing or not a procedure's
  kProcedureUnbalanced,    // the parentheses do not match
  kProcedureArgumentCount  // more or fewer arguments than the procedure takes
};
// A procedure reference name(arguments) in the statement buffer (positions from to length).
// positions: the "(", the commas at depth 0 and the closing ")".
ProcedureArguments PROARG(int length, int& function, std::span<int> positions, int& count);
ProcedureArguments PROARG(int from, int length, int& function, std::span<int> positions, int& count);
// The model whose user prefix begins the statement (its range-2 slot), 0 for none.
int UserPrefixModel(std::string_view statement);
// Rewrites a statement that begins with a user prefix into a reference of that model:
// name(nodes)=model or name(nodes)=model(parameters).
void TOKEDT(int modelSlot, int& length);
// The rewrites of a procedure reference and of a model reference into component statements.
void ExpandProcedureReference(NetworkScope& scope, int& length, int function, std::span<const int> positions,
                              int count);
void RewriteModelReference(NetworkScope& scope, int& length);

}  // namespace tirmex
