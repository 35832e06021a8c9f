#pragma once
// The engine-side description: the per-run, evaluation-ready copy of the compiled network that the
// solvers, the stamping code and the analyses work on. The hand-over of the equation system builds
// it once per run from the component list in KK: component groups (one per evaluated unit of
// code), component records (one per register a component defines, with its connections, their
// derivative slots and their pattern positions), matrix groups, the coefficient matrices of fixed
// stamps, the evaluation lists by what the values depend on, and the pools and work arrays behind
// them. Every table and pool is sized by one counting walk and filled by advancing fill positions;
// records and groups refer to slices of the shared pools by offset. Released with the run.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/frame/run_arrays.hpp"

namespace tirmex {

// The evaluation lists of jaceval by mode: the four classes, then the post-processing of the four
// analyses.
enum DescriptionList : int {
  kFixedList = 1,      // values that depend on nothing that changes during a run
  kTimeList = 2,       // on time
  kStateList = 3,      // on the system variables (and time-dependent auxiliary variables)
  kFrequencyList = 4,  // on frequency, in AC runs
  kPostDcList = 5,
  kPostTransientList = 6,
  kPostPeriodicList = 7,
  kPostAcList = 8,
};
constexpr int kClassLists = 4;
constexpr int kDescriptionLists = 8;

// The register address of VV(i) in the engine-side services: 100000000 + i ("TIME" 100000001).
constexpr int kRegisterAddressOffset = 100000000;

struct EngineDescription {
  // One evaluated unit of code; its records are consecutive.
  struct ComponentGroup {
    int records = 0;         // index of the first record
    int jump = 0;            // a kind-21 group: the signed jump
    int valueCode = 0;
    int functionNumber = 0;
    int argumentCount = 0;
    long arguments = 0;      // offset in the argument pool
    int recordCount = 0;     // 1, m for a group of m results, 0 for a jump group
  };
  // One register that a component defines.
  struct ComponentRecord {
    double value = 0.0;
    long derivatives = 0;          // one per connection: offset in the connection pools
    long sensDerivatives = -1;     // connectionCount x W, parameter-major; -1 when W is 0
    long freqDerivatives = 0;      // one d/dOMEGA slot per connection (AC runs)
    int registerAddress = 0;
    long incidencePositions = 0;   // offset in the incidence pool
    long connectionPositions = 0;  // offset in the position pool
    int matrixGroup = -1;
    int coefficientMatrix = 0;     // kinds 50 and 51: the coefficient matrix, from 1
    int connectionCount = 0;
    long connectionCodes = 0;      // the connections' variable numbers (code mod D)
    std::uint8_t incidenceCount = 0;
    long connectionFlags = 0;      // per connection 1 for a time-derivative code
  };
  // One matrix or vector of the description.
  struct MatrixGroupRecord {
    RunArray<double> values;       // rows x cols
    RunArray<double> derivatives;  // rows x cols x K, element (e, j) at e K + j (computed only)
    RunArray<int> outputCodes;     // rows x cols + 1 (computed only)
    int rows = 0;
    int cols = 0;
    int connectionCount = 0;       // K (computed only)
    RunArray<int> connectionCodes;
    std::uint8_t computed = 0;     // produced by a matrix function
    RunArray<std::uint8_t> connectionFlags;
    RunArray<int> memberCodes;     // rows x cols + 1 register addresses (0 unset, -1 post-processing)
  };
  // The coefficients of a fixed stamp of n variables (kind 50) or time derivatives (kind 51). The
  // stamp enters them times its factor, the register named by the record's last word.
  struct CoefficientMatrix {
    long coefficients = 0;  // n x n, row-major: offset in the coefficient pool
    long codes = 0;         // the n variable codes: offset in the code pool
    int n = 0;
    int kind = 0;           // 50 or 51
    int factorAddress = 0;  // the factor's register address, 0 for a factor of 1
    double entered = 0.0;   // the factor that the linear-coefficient store holds the coefficients times
  };

  RunArray<ComponentGroup> groups;  // 0 .. groupCount, group 0 a zeroed placeholder
  int groupCount = 0;
  RunArray<ComponentRecord> records;
  int recordCount = 0;
  RunArray<MatrixGroupRecord> matrixGroups;  // 0 .. matrixGroupCount - 1
  int matrixGroupCount = 0;
  RunArray<CoefficientMatrix> coefficientMatrices;  // 1 .. coefficientMatrixCount
  int coefficientMatrixCount = 0;
  // Lists 1 .. 8: group numbers in component (or statement) order, each ended by 0.
  RunArray<int> lists[kDescriptionLists + 1];
  int listCounts[kDescriptionLists + 1] = {};
  // The records that the last evaluation evaluated, in order.
  RunArray<int> evaluated;
  int evaluatedCount = 0;
  // The list of the last walk when it went through every group in order (no condition skipped one,
  // nothing cut it short), else 0: two such walks of one list in one description list the same
  // records in the same order, which the stamps' plans rely on.
  int straightWalk = 0;
  // The conditions of the state list that read the unknowns: the branch each takes may change
  // from one iteration to the next, so the equations are not linear even when every branch is.
  int conditionsOnUnknowns = 0;
  // Their groups, in list order.
  std::vector<int> unknownConditions;
  // The branch each condition group took in the last walk that reached it (+1 its THEN part, -1 its
  // ELSE part, 0 none yet) and that walk's number.
  std::vector<signed char> conditionBranch;
  std::vector<long> conditionWalk;  // the walk that noted the branch
  // The part each condition group is held to (+1 THEN, -1 ELSE, 0 free), by group: the parts a
  // step of an integration solves with, chosen at its start; a held condition takes its part in
  // every walk, whatever its value.
  std::vector<signed char> heldParts;
  // A network element that only the parts of IF constructs define. A walk that passes over every
  // record defining it leaves it out, and then nothing of it may reach the equations. Its value
  // simply goes missing, except for the branch row of a resistor, inductor or voltage source: the
  // fixed incidence entries put V(t1) - V(t2) into that row whether its records are evaluated or
  // not, and the stamps take them back out so that the row reads -I = 0.
  struct SwitchedElement {
    int list = 0;                       // the evaluation list of its part
    int row = 0, node1 = 0, node2 = 0;  // t0, t1, t2 of a branch row; row 0 for none
    // The pattern positions of (t0,t0), (t0,t1) and (t0,t2); 0 for none.
    int diagonal = 0, first = 0, second = 0;
    int definitions = 0;  // the records that define it
    int passed = 0;       // of them, passed over by the walk numbered `walk`
    long walk = 0;
    long leftOutBy = 0;  // the last walk that left it out
  };
  RunArray<SwitchedElement> switchedElements;
  int switchedElementCount = 0;
  // Per register index, 1 + the switched element that defines it (0: none), up to the last one.
  RunArray<int> switchedOfRegister;
  // Per group g, the switched elements of the groups a jump group passes over, each occurrence
  // once: entries passStart(g) .. passStart(g + 1) - 1 of passElements. Empty without switched
  // elements.
  RunArray<long> passStart;
  RunArray<int> passElements;
  // The branch rows the last walk left out (switched elements with a row), the number of walks so
  // far, and per list the number of its last walk.
  RunArray<int> absent;
  int absentCount = 0;
  long walkCount = 0;
  long listWalks[kDescriptionLists + 1] = {};
  // Per AC source of the run, 1 + the switched element that it drives (0: none).
  RunArray<int> switchedOfSource;
  // The records of the last walk are kept for one later step (HoldEvaluatedRecords; every walk
  // clears the mark).
  bool recordsHeld = false;

  // The pools and their fill positions.
  RunArray<double> derivativePool, parameterPool, frequencyPool;
  RunArray<int> codePool;
  RunArray<std::uint8_t> flagPool;
  RunArray<int> positionPool, incidencePool, argumentPool, coefficientCodePool;
  RunArray<double> coefficientPool;
  long connectionFill = 0, positionFill = 0, incidenceFill = 0, argumentFill = 0, frequencyFill = 0,
       coefficientCodeFill = 0, coefficientFill = 0;

  // The run values.
  int N = 0, D = 800, W = 0, P = 0;
  // Maxima of the groups, never lowered: a later run's buffers are never smaller.
  int maxConnectionCount = 1, maxResultCount = 1, maxArgumentCount = 0, maxMatrixConnectionCount = 0;
  double* registerBase = nullptr;  // VV(1)
  int* analysisKindWord = nullptr;
  double* x = nullptr;     // the solution vectors the evaluators read
  double* xdot = nullptr;
  long xCount = 0, xdotCount = 0;  // their lengths (0: the engine's own vectors)

  // The evaluation state.
  int evaluatingGroup = -1;
  int evaluatingRegister = 0;
  int registerType = 0;
  int nodeTriple[3] = {};
  int echoMessage = -1;

  // The evaluators' buffers and work arrays.
  RunArray<double> resultValues, resultDerivatives, resultParameterDerivatives;
  RunArray<int> resultRegisters;
  RunArray<double> sensitivityValues, mixedDerivatives;
  RunArray<int> variableList, sensitivityList, extraList;
  RunArray<double> matrixWork;
  RunArray<int> dependencyBuffer;
  RunArray<double> expansionValues;
  RunArray<int> expansionCodes;

  // The analyses the run requests: 0 DC, 1 transient, 2 periodic steady state, 3 AC, 5 spectrum.
  std::uint8_t analysisFlags[6] = {};
  int lastKind = 0;  // the last requested analysis kind, 1 .. 4, 0 for none

  // The analyses' work vectors of the numerical phase and the AC result vector.
  RunArray<double> workVectors[5];
  RunArray<double> acResults;

  // Iterator position of NextComponentEntry.
  int entryCursor = 0;
  // Handed on to the numerical phase: the AC analysis's point count, the number of delay
  // references, the largest sensitivity count of the DC, transient and AC analyses.
  int acSize = 1;
  int delayCount = 0;
  int sensitivityParameterCount = 0;
};
extern EngineDescription Description;

// What the hand-over gives the conversion: the matrix groups by their starting component (or a
// register address for a matrix computed by post-processing), their columns, rows, computed flags,
// connection counts K and post-processing marks; the named registers; the post-processing rows.
struct ConversionInputs {
  double* registers = nullptr;
  int IPCOMP = 0;
  int N = 0;
  int D = 800;
  int matrixGroups = 0;
  std::span<const int> matrixStart, matrixCols, matrixRows, matrixComputed, matrixConnections, matrixPostMark;
  int largestElementCount = 0;  // E
  int largestStackDepth = 0;
  int namedRegisters = 0;
  const int* IPPOST = nullptr;  // four rows of five words
};

// The classification value of a type word in a run with or without an AC analysis, and the list
// it puts its group on (0 for none).
int ClassificationValue(int typeWord, bool ac);
int EvaluationClass(int classificationValue);

// The hand-over's parts. Results are true on success; a failure has left through the error exit.
bool ConvertDataFromEngine(const ConversionInputs& in);
// Whether the element that defines register index r (0-based), or that AC source e (from 1)
// drives, lies in a part of an IF construct that the last walk of its list passed over: it is not
// in the network now.
bool RegisterLeftOut(int r);
bool AcSourceLeftOut(int e);
// A count that moves whenever the description's structure (its records, groups, pools of codes,
// flags and positions) or the register records' kinds and nodes may have changed: a pass that keeps
// what it read of them keeps it only while the count stays.
long DescriptionStructureCount();
void NoteDescriptionStructureChange();
bool AllocateDescriptionSpace(const ConversionInputs& in);
void UpdateDescription(int head, int first, int m, int firstRecord, int matrixGroup, int evaluate);
bool PostProcComponents(int k, int listPosition, int firstFunction);
bool InitPostProcRecord(int record, int matrixGroup, int registerAddress);
void SetCoefficientMatrixComponent(int component, int record);
int ComputeIncidencePositions(int kind, int t0, int t1, int t2);
// The analysis flags and kind of the run: set afresh by each hand-over.
void SetDescriptionAnalyses(const int* requests, bool spectrum);
// Room for the AC result vector of count doubles (6, or 6 (V + 2) in an AC run); false when
// memory is short.
bool AllocateACResultVector(long count);

// Readers.
void GetDescriptionCounts(int& W, int& maxConnections, int& maxArguments);
int FindIndexInList(int value, int n, const int* list);
// The register's value with its defining element: kind, nodes (t0, t1, t2), connections as signed
// codes (a time derivative negated) with their derivatives, and its P parameter partials.
double GetRegisterComponent(int a, std::uint8_t& kind, int* triple, int& count, int* codes, double* derivatives,
                            double* partials);
int GetEvaluatedRegister();
void SetEvaluatedRegister(int address);
int GetEvaluationDepth();
void GetRegisterMatrixSize(int a, int& rows, int& cols);
int GetCurrentComponent(int* triple);
int GetComponentStamp(int& a, int& type, int* triple, int& W, int& count, int* codes, double* derivatives,
                      double* parameterDerivatives);
// Matrix stamp m (1 .. CoefficientMatrixCount()): its order n, its kind (50 for the variables, 51
// for their time derivatives) and the address of its factor's register (0 for a factor of 1);
// false outside the stamps. Its coefficient (i, j) and the variable code of its row i, i and j from
// 1, 0 outside it.
int CoefficientMatrixCount();
bool GetCoefficientMatrix(int m, int& n, int& kind, int& factorAddress);
double CoefficientMatrixEntry(int m, int i, int j);
int CoefficientMatrixVariable(int m, int i);
int NextComponentEntry(double& value, double* omegaVector, double* frequencyDerivatives, int* codes, int& count,
                       int* triple, int& type);
void SetMatrixGroupDerivative(const int& group, const int& e, const int& j, const double& value);
void SetMatrixGroupValue(const int& group, const int& e, const double& value);
std::uint8_t GetDescriptionFlag(int index);
bool DescriptionHasDelayFlags();
void SetAnalysisKind(int k);
// The group numbers of list l (1 .. 8) in order.
std::span<const int> DescriptionListGroups(int l);

}  // namespace tirmex
