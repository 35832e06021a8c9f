#pragma once
// The subsection decoders as the input decoding driver calls them, what the driver hands them, and
// the driver's records that the decoders share.
#include <span>
#include <string>
#include <string_view>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/fixed_types.hpp"

namespace tirmex {

// The compiler's context text: characters 2 to 4 hold the section code, 5 to 7 the subsection code
// and 8 to 80 the object of the current error (what the decoders pass to ERRMSG).
extern FixedText<80> CONTXT;
inline std::string_view ContextObject() {
  std::string_view object = CONTXT.View().substr(7);
  return LastNonBlank(object) > 0 ? object : std::string_view(" ");
}
// Puts text (cut to 73 characters) into the object field of the context.
void ShowContextObject(std::string_view text);

// A decoder may put a text here to end the run quietly after decoding (its first character not NUL
// at $$STOP); it is empty at the start of every decoding.
extern FixedText<80> QuietStopText;

// The outer sweep value list of $PAR; element 0 holds the number of values stored.
constexpr int kOuterSweepValues = 400;
extern Table<double, 0, kOuterSweepValues> OuterSweepValues;

// The run's time range: start and stop of the last plain transient or periodic interval of $PAR.
extern Table1<double, 2> AnalysisTimeRange;

// What the driver hands a subsection decoder.
struct DecoderCall {
  int kind;                    // analysis kind of the section (0 in $$DES)
  int form;                    // FUNCST's form (0 $FUN, 1 $PRO); OUTDAT's output slot (5 in $$DES, else the kind)
  Table1<int, kOutputSlots>& videoMarks;  // set when a real-time display output is given for an analysis kind
  int& outputsGiven;           // outputs that the spectrum can use have been given
  int& dumpFft;                // the first periodic MODE=FFT of $DUM
  int& connectionFlag;         // a component joins the reference node (ACSORS)
  int& defaultHint;            // the H= code of $DET, handed on to EVTGEN
};
using SubsectionDecoder = void (*)(DecoderCall& call);

// Analysis parameters: one $PAR subsection of the section's analysis kind (call.kind).
void PARAM(DecoderCall& call);
// One parameter reference of SWEEP, ACCEPT or METHOD, StatementBuffer positions first to last: true
// with the reference kind (0 a component by name, 7 its branch, 9 a $CON parameter), its code (the
// component number, or CodeBoundary + register) and, for a component, the position of its value word.
bool GETPAR(int first, int last, int& code, int& kind, int& position);
// Scans text from first up to a comma outside parentheses or last: end is the position before the
// comma (or last); false when the parentheses are not balanced at last.
bool ARGSCN(std::string_view text, int first, int last, int& end);

// Constants: one $CON subsection. Every parameter becomes a register name; its value is computed
// at once, and a parameter computed from an expression keeps its statement record in KQ.
void CONDAT(DecoderCall& call);
// The matrix statements of $CON (built with the matrices): 1 when the statement defined a matrix;
// newLength > 0 when it was rewritten into an expression that the caller goes on compiling.
int PARMAT(int last, int& newLength, int& address);
// Empties the parameter statement register (each run).
void ResetConstantRecords();

// Functions and procedures: one $FUN (kind 0) or $PRO (kind 1) subsection, compiled into a record
// of KF whose name takes the next function number.
void FUNCST(int kind);
void FunctionSubsection(DecoderCall& call);
// "IF(" at positions k + 1 to k + 3 of the statement, with the matching ")" before last followed
// directly by "THEN": 1, with the condition's first and last position and the position after THEN.
int FUNIF(int k, int last, int& conditionStart, int& conditionEnd, int& restStart);
// Checks the procedure call of the statement buffer (positions from to last) and makes the
// arguments that the procedure assigns new local names of the caller (the names low to high, high
// raised for each, limit the last slot the caller's names may take). False after an error.
bool PROREF(int from, int last, int low, int& high, int limit, int& function);

// Models: one $MOD subsection.
void MODEL(DecoderCall& call);

// Tables: the $TAB subsection.
void TABLE(DecoderCall& call);
// The register through which a $TAB table is passed by value ("$" + its name): SPLINE and STEPS
// take their table as this register.
std::string TableValueRegisterName(std::string_view table);
// Inline tables of the statement in StatementBuffer (positions 1 to last), looked for where the
// character before "TABLE(" or "PWL(" is one of the delimiters: each becomes a new anonymous table
// of the store, and the construct a call of it, TABLE(data)(x) as name(1,x), TABLE(data)(a,x) as
// name(a,x), and Y=PWL(x,data) as Y=name(x,@0) (the form the curves of piecewise-linear sources
// take). 1 when the statement held inline tables (newLast its new length), 0 when it held none
// or after an error.
int TABEXP(int last, int& newLast, std::string_view delimiters);
// The name of the table that the last TABEXP made of a PWL construct (empty when it made none): the
// rewritten statement calls it as the whole right side of its assignment, which marks the
// statement's piecewise-linear value for the component decoder.
const std::string& PiecewiseLinearTableName();
// Gives every call of a one-column table with one argument its column 1: T(x) becomes T(1,x).
// 1, or 0 when the statement has no room for the insertions (the caller reports it).
int TABREF(int& last);
void ResetTableDecoderRecords();

// The subsections of the analysis sections: initial values, AC sources and ports, post-processing
// and event detection.
void INIDAT(int kind);
void InitialValueSubsection(DecoderCall& call);
void ACSORS(int& connectionFlag);
void SourceSubsection(DecoderCall& call);
void POST(int kind);
void PostProcessingSubsection(DecoderCall& call);
void DETDAT(int kind, int& defaultHint);
void EventDetectionSubsection(DecoderCall& call);
// Stores value as the next entry of the coefficient store: its code 2B + entry, or 0 when the store
// is full.
int StoreCoefficient(double value);

// Generates the event records of a transient or periodic section.
void EVTGEN(int kind, int& defaultHint);
// A SPICE library reference of a $LIB subsection: 1 when the statement was one and was handled;
// its model files join the next include level, echoed when showAll is set.
int SPITRX(int& spiceCount, int length, int showAll);

}  // namespace tirmex
