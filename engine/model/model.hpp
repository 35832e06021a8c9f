#pragma once
// What the rest of the engine calls of the model processing; the evaluation core below it is in
// engine/evaluation/evaluation.hpp.
#include <cmath>
#include <span>
#include <vector>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/resets.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/evaluation/evaluation.hpp"

namespace tirmex {

// The interpreter's work areas, the function-evaluation chain and the table store.
void ResetModelRecords(ResetKind kind);

// The width of a printable system-variable name; longer names are cut.
constexpr int kSystemVariableNameWidth = 80;
// Printable name of system variable `index` (its length is returned).
int SystemVariableName(int index, char* text80);

// Formats where in the engine-side description an error arose, as extra lines of the error record.
void FormatErrorContext();
// Release of the engine-side description at the end of a run.
void FreeDescription();
void FreeDescriptionWork();

// Model expansion of the decoded network: every use of a model replaced by its body. It writes the
// $CON list (IPCON), the flat component list (IPCOMP) into KK, the model-path list (IPPATH), the
// system-variable list (IPSYS) and the initial-value lists (IPINIT) into the list store, and sets
// the system-variable count (RUNCOM.NSYSV); order is 3, or 2 when both component counts it
// keeps are above 0; dcPath / connection: a component other than C and DN / any component joins
// node 0 (both 1 when no two-terminal branch joins two different nodes).
void XPAND(int& order, int& dcPath, int& connection);
struct ExpansionCounts {
  int first = 0;     // capacitive components and time derivatives that act as capacitances
  int second = 0;    // inductive ones
  int models = 0;    // models and matrix stamps defined
  int branches = 0;  // component entries of the name store
  int paths = 0;     // model copies
  // The orders of the capacitance stamps: a stamp of order m adds up to m to the degree of a
  // network function, as m capacitors would.
  int stampOrders = 0;
};
extern ExpansionCounts XPNCNT;

// Input decoding of one run. `work` is the empty-description flag: 1 once decoding has begun, 0 as
// soon as a subsection of $$DES other than $LIB is decoded. True while KSTAT > 0.
bool inpdat(int& work);

// ---------------------------------------------------------------------------------------------
// The post-input processing: the last step of input decoding.

struct RealTimeDisplayTable;
// The work words that the input decoding hands to the post-input processing.
constexpr int kPostInputWorkWords = 50000;
// Joins the compiler's stores into KK and VV (the final code pass, with the reals of xreals, whose
// element 0 counts them), gives every model copy its own value registers, builds the video records
// of the display items (videoCounts(k) items of slot k in videoItems) and the spectrum list,
// classifies the components, evaluates the constant ones, adds the branch currents, renumbers after
// short circuits, eliminates the explicit variables, binds the post-processing variables, checks
// the outputs and completes the sensitivity outputs, matrix reference sizes, AC sources and blocs;
// with "-db i" lists the registers and ends the run. Errors through ERRMSG and KSTAT.
void INTERM(std::span<const double> xreals, std::span<int> work, const Table1<int, 6>& videoCounts,
            RealTimeDisplayTable& videoItems);
// Gives the components of every model path value registers of their own (two VV entries each), and
// the references of the path and of the copies made inside it follow.
void LOCBND();

// What the post-input processing leaves for the set-up and the analyses: the bloc of every system
// variable (IBLOC(0) the number of blocs), and whether an AC source refers to a component value.
struct PostInputRecord {
  Table<int, 0, NWWSYS * 2> IBLOC;
  int acReference = 0;
};
extern PostInputRecord PostInput;
// The bloc of every system variable, IBLOC(0 .. NSYSV): element 0 the number of blocs.
std::span<const int> BlocPartition();

// ---------------------------------------------------------------------------------------------
// Component checks and classification (KK after the final code pass).

// The "Processing of input" phase: classification, constant components and short circuits, branch
// currents and the references to them, renumbering, initial values and bloc entries by name, the
// internal table functions, then the elimination of explicit variables. work keeps the list
// positions of the value statements (kind 10).
void MODCOM(std::span<int> work);
// The dependence sets of the classification: registers and compiled functions that depend on the
// ACCEPT, sweep (and display) and continuation parameters, each list ended by 0.
constexpr int kDependenceSetWords = 1600;
struct DependenceSets {
  Table1<int, kDependenceSetWords> ACCREG, ACCFUN, COMREG, COMFUN, SWPREG, SWPFUN;
};
// Classifies every component by what its value depends on, into its type word.
void COMCHK(DependenceSets& sets, std::span<int> work);
// A parameter list (count, then pairs of kind and code: kind 9 a register code, else a component
// number) and the word that receives the position of the $CON statements that depend on it.
struct ParameterListReference {
  int list = 0;
  int* dependents = nullptr;
};
// The registers and compiled functions that depend on the parameters of the lists (regs, funcs),
// the list of $CON statements that depend on them (its position into every reference with a list,
// 0 for none), and for every component a list names a private constant factor marked with flag.
void PARDEP(std::span<const ParameterListReference> lists, int flag, Table1<int, kDependenceSetWords>& regs,
            Table1<int, kDependenceSetWords>& funcs);
// The type word of a kind with its dependence flags.
int TYPWRD(int kind, bool t, bool f, bool p4, bool p8, bool neg);
// Sets the flags that a type word carries (nothing for a word below 1000).
void DECFLG(int word, bool& p8, bool& p4, bool& f, bool& t);
// Whether value occurs in the list before its ending 0.
bool MEMBER(const Table1<int, kDependenceSetWords>& list, int value);
// Binds the current references by name of count output items from position (the items of an output
// list, or the 13-word rows of a video record) to the new branch-current variables first .. NSYSV.
void CURREF(int count, int position, int first, bool videoRows);

// ---------------------------------------------------------------------------------------------
// Elimination of explicit variables and their evaluation.

// The explicit variables: their number, per evaluation position k the component-list position of
// the definition (IEXLST) and its dependence list IEXDEP(IEXPTR(k) .. IEXPTR(k + 1) - 1) (the last
// one ending before IEXPTR(0)); per explicit variable v the position IEXIDX(v - NSYSV) and class
// IEXCLS(v - NSYSV) (0 independent of the implicit variables, 1 linear, 2 nonlinear); the values
// EXVAL(k) and the derivatives EXDERV(j) beside IEXDEP(j).
constexpr int kMaxSystemVariables = 2 * NWWSYS;
struct ExplicitVariableTables {
  int NEXPL = 0;
  Table1<int, kMaxSystemVariables> IEXLST, IEXIDX, IEXCLS;
  Table<int, 0, kMaxSystemVariables> IEXPTR;
  std::vector<int> IEXDEP;  // IEXDEP(j) is element j - 1
  Table1<double, kMaxSystemVariables> EXVAL;
  std::vector<double> EXDERV;
};
extern ExplicitVariableTables ExplicitVariables;
// Empties the tables (the session and per-run resets).
void ClearExplicitVariables();
// Removes the explicit "%" variables from the equation system: NSYSV becomes the number of implicit
// variables, NSYSTO of all, every list of KK follows the new numbers. Errors 998, 999, 203.
void EXPLIC();
// Classifies every explicit variable by its dependence on the implicit ones.
void EXPCHK();
// The codes of the implicit variables (and time derivatives) explicit variable v depends on, and
// beside them the derivatives of v by those codes that the last fexpli with derivatives left.
std::span<const int> ExplicitVariableDependencies(int v);
std::span<const double> ExplicitVariableDerivatives(int v);
// Computes every explicit variable at the values x (codes 1 to 800) and xd (801 to 1600), with
// withDerivatives their derivatives by the implicit variables of their lists: false once KSTAT is
// not positive. Only those independent of the system variables outside an analysis.
bool fexpli(std::span<double> x, std::span<const double> xd, int withDerivatives);
// At a solved point, after fexpli: every explicit variable a finite number; else error 515 naming
// the first that is not, and false.
bool ExplicitValuesFinite();
// The k-th explicit variable in evaluation order.
void COMPXP(int k, int withDerivatives, std::span<double> x, std::span<const double> xd);

// The dependence relation of the elimination, also used by the state equations: one square matrix
// of bits at a time, (i, j) 1-based; index 0 is never stored.
int AllocBitMatrix(int n);
void SetMatrixBit(int i, int j);
int TestMatrixBit(int i, int j);
void FreeBitMatrix();

// ---------------------------------------------------------------------------------------------
// Register listing and system-variable names.

// The printable name of system variable v (1 .. the count of the list, explicit ones included) in
// text, such as X1(Q1(V(N1))), %X or (*INTVAR*): NUL-ended, the rest of the buffer blanked, cut to
// the buffer's size less the NUL; its length.
int ABSNAM(int v, std::span<char> text);
// The debug listing of the registers and run-control data after input decoding, to the listing and
// the output file; ends the run (KSTAT -1, no message).
void ABDUMP();

// ---------------------------------------------------------------------------------------------
// The final code pass.

// The final code pass: afterwards KK holds the function table (word n: a built-in's or library
// function's argument count, a compiled function's head position, minus the number of a table used
// as a function), the function code, the compiled description and the control code, up to
// RUNCOM.KKUSED; VV holds the named registers, the literal pool without a gap, the extra reals,
// the three first reals of the transient interval (at KK(NFL)) and the reals of xreals (xreals[0]
// their count). Every list pointer of RUNCOM points into KK. regbase receives the last named
// register slot before the post-processing variables were reserved. Errors: 201, 213, 219, 232,
// 235.
void TERMIN(std::span<const double> xreals, int& regbase);
// Binds the system-variable codes of the post-processing statement lists in KK to the VV entries
// reserved for them (regbase as TERMIN returned it).
void PSTBND(int regbase);

// The post-processing variables: per output slot k (AC has none) a group of entries from PPSTRT(k),
// PPCNT(k) long, the groups of earlier slots leaving two entries of room per entry; each entry holds
// the system-variable code it stands for, the VV index that holds its value, and the matrix whose
// first element it is (0 for none).
constexpr int kPostVariables = NWWSYS;
struct PostVariableTable {
  Table1<int, kOutputSlots> PPSTRT, PPCNT;
  Table1<int, kPostVariables> PPCODE, PPPOS, PPMAT;
  int reservation = 0;  // VV entries reserved by the last binding
  // Per slot the VV entry of its first IF condition's register (0: no condition); the others follow.
  Table1<int, kOutputSlots> conditionRegister;
};
extern PostVariableTable PostVariables;

// The display settings of the real-time display: six words per item row 1 to 5 and output slot.
struct DisplaySettingsRecord {
  Table2<int, 6, 5 * kOutputSlots> words;
  int& operator()(int word, int row, int slot) { return words(word, (slot - 1) * 5 + row); }
};
extern DisplaySettingsRecord VDOSET;
// The longest model-path name that a fixed buffer of the register store holds: 10 levels of 31
// characters and their "(". The path and variable-name lists are in engine/model/name_lists.hpp,
// the evaluation state in engine/model/engine_description.hpp.
constexpr int kPathNameChars = 10 * 32;

// Writes the model path of a component entry as text (the names of its model references, each
// followed by "("; NUL-ended, cut to size - 1 characters); returns the number of parentheses opened
// (0, with length 0 and the text untouched, for the top level or an unknown path).
int GetPathText(int pathWord, int& length, char* text, int size);

// ---------------------------------------------------------------------------------------------
// Constant components, short circuits and current sensing (KK after the final code pass).

// Every system variable may be a node: the node classes map all of them.
constexpr int kNodeClasses = 800;
// The node classes that the short circuits leave: NODCLS(v) the class of variable v (at first v,
// 0 when merged with the reference node), NODORD(v) the order in which v first survived a short
// circuit as the node kept (0 when never), SHORTL(1 .. count) the short circuits' component numbers.
struct NodeMergeLists {
  Table1<int, kNodeClasses> NODCLS, NODORD, SHORTL;
  int count = 0;
};
// The components whose current an AC output senses (SENSED(1 .. sensedCount)), and per new
// branch-current variable j its code 2B + model path (SENCOD(j)) and name slot (SENNAM(j)).
struct CurrentSensingLists {
  Table1<int, kNodeClasses> SENSED, SENCOD, SENNAM;
  int sensedCount = 0;
};

// Evaluates every component whose value depends on nothing and stores its value; short circuits
// merge node classes, constant matrix statements are evaluated, fixed resistors become kind 9.
// ERRCOM.statementReference names the record at work. Errors of the evaluation end it with KSTAT.
void CONCOM(NodeMergeLists& lists);
// Gives a branch-current variable to every resistor (kind 2) and, with an AC section, to every
// sensed component, shared by the records of one name and path; oldcount := NSYSV before.
void CURVAR(CurrentSensingLists& lists, int& oldcount);
// The components whose current an AC output needs (AC dump lists, table lists of slots 5 and 4, the
// AC display's curves).
void CURSEN(CurrentSensingLists& lists);
// The capacitor, conductance or current source whose current the output item at `position` senses
// (a secondary record of it stands for it), 0 for none.
int CURCMP(int position);
// Appends value unless present; false when the list is full.
bool ADDUNQ(Table1<int, kNodeClasses>& list, int& count, int value);
// Renumbers the system variables after the short circuits: the removed nodes disappear, every list
// of KK that holds a variable number follows (R is a work list).
void RENUMB(NodeMergeLists& lists, Table1<int, kNodeClasses>& R);

// ---------------------------------------------------------------------------------------------
// Reading compiled code without evaluating it (KK after the final code pass).

// The dependence class of a call of function f on the argument codes: 0 none on the system
// variables, 1 linear, 2 nonlinear. delAC := 1 when a "DEL" is met in a run with an AC section;
// without one each "DEL" met raises RUNCOM.NDELCL.
int DEPCLS(int f, std::span<const int> args, int& delAC);
// The named register codes that the code of f and of the functions it calls refers to (a table
// function: the codes its table refers to), each once, into buffer; k their number, del 1 when the
// code calls "DEL". A full buffer ends the walk with message 213.
void CODSCN(int f, std::span<int> buffer, int& k, int& del);
// Of the codes CODSCN collects (with L[0] for a code that calls "DEL"), those that occur in L, in
// order, into buffer; their number.
int CODREF(int f, std::span<const int> L, std::span<int> buffer);
// Which entries of L a call of f depends on: out1 per argument (per matrix element with matflag:
// the arguments then name whole matrices) the matching L entry or 0, then the nextra further codes
// that f's code refers to; out2 the 1-based positions in L of every match. The number of matches.
int CODWLK(int f, std::span<const int> args, std::span<const int> L, std::span<int> out1, std::span<int> out2,
           int& nextra, bool matflag);
// The slot numbers a + 1 of the arguments a = 1 .. n that a procedure takes as variables.
int FUNVAR(int f, int n, std::span<int> out);
// The dependence class that the elimination of explicit variables recorded for variable v (0 for an
// implicit one, 2 for one nonlinear in implicit variables).
int ExplicitVariableClass(int v);

}  // namespace tirmex
