#pragma once
// The register store: one record per VV entry for the engine-side description, the solvers, the
// sensitivity and AC code and the outputs: the component that defines the register, its kind and
// nodes, its name and model path, its role as a sensitivity parameter and its partial derivatives,
// its matrix or vector group, the branches at every node, the d/dOMEGA of frequency-dependent
// registers and the AC sensitivities of complex results. Built per run by the hand-over of the
// equation system and released with the run's storage (FreeRegisters).
//
// Two numbers identify an entry: the record index i from 0 (record i belongs to VV(i + 1)) and the
// register address a = 100000001 + i ("TIME" 100000001, "FREQ" 100000002, "OMEGA" 100000003); a
// code below 100000001 names a system variable. Results are 1 for success and 0 for failure where
// a truth value is returned; failures leave through TraceErrorExit with their message.
#include <cstdint>
#include <span>
#include <string>

#include "engine/frame/runcom.hpp"

namespace tirmex {

// sensField of a register that carries stored partial derivatives.
constexpr int kHasPartials = 100000000;

struct RegisterRecord {
  int componentGroup = -1;   // the defining component's group, -1 for none
  int componentIndex = 0;    // its index within the group
  int sensField = -1;        // -1 none; j the sensitivity parameter j; kHasPartials
  int nam = 0;               // name index (searches compare its absolute value)
  int pth = 0;               // model-path index, 0 at the top level
  int dependenceCount = 0;   // sensitivity parameters the register depends on
  int* dependenceList = nullptr;  // their numbers, increasing: a slice of the dependence pool
  int alwaysListed = 0;      // the sensitivity pass visits it even without dependences
  double* partials = nullptr;     // d(register)/d(parameter j) at j; allocated on first store
  double* omegaSlot = nullptr;    // its slot of d/dOMEGA values
  std::uint8_t matrixFlag = 0;    // first register of a matrix computed by post-processing
  std::uint8_t type = 0;          // the defining component's kind (0 none, 10 post-processing)
  int n0 = 0, n1 = 0, n2 = 0;     // the node triple: branch current, first and second node
  int minfo = 0;                  // matrix or vector group membership
};

// ---------------------------------------------------------------------------------------------
// The records.

// Keeps the address of VV(1) and the counts: n registers, S system variables, the first m records
// named first + i. Allocates the records, the group words and, with sensitivity parameters, the
// dependency bit matrix. 1, or 0 after message 842 or 843.
int InitRegister(double* vv, const int& n, const int& S, const int& m, const int& firstName);
int AllocateRealNumberRegister();
void SetSensitivityCount(int P);
// The parameter columns an analysis of kind k (1 DC .. 4 AC) solves: every parameter of the run when
// it has sensitivity outputs of its own, none otherwise.
int SensitivityColumns(int kind);
// Marks r x c consecutive variables from code v as group g (registers from 100000001).
void SetGroupInfo(int g, int v, int r, int c);
void SetSensitivityParameter(int i, int j);
int GetRegisterSensIndex(int i);
// The 0-based index of the sensitivity parameter that the register code is, or -1.
int SensParameterIndex(int code);
// d(register)/d(parameter k), k from 1.
double GetRegisterSensDerivative(int code, int k);
double GetPartialDerivative(int i, int j);
int SetPartialDerivative(int i, int j, double value);
int HasModelInfo(int code);
// The group g of the variable or register, -1 when it has none.
int GetModelInfo(int code);
int GetModelGroupNumber(const int& code);
// The address of the first record of this name and path, -1 when none.
int FindRegisterByName(int name, int path);
// Whether the register is a branch one may output (not a generated statement, kind 2 to 9).
int GetRegisterOutputInfo(int a, std::uint8_t& hasCurrent, int& n0, int& pth, int& nam, std::uint8_t& mutual);
// The printable name of the register (a static text the next call overwrites).
const char* RegisterName(int a);
// The element that defines register a as the network names it: "E1", "%X", "X1(X2(R3))" inside
// model uses; empty for none.
std::string RegisterElementText(int a);
// The branch text R([N1],N2), the bracketed node the one on the side of the sign of a; pathText
// receives the path text of the first node's member.
void FormatBranchText(int a, char* text, char* pathText);
void SetRegisterDescription(int i, int name, int path, std::uint8_t type, const int* triple, int listed);
int GetRegisterType(int i);
void GetRegisterNodeTriple(int i, int* triple);
int GetRegisterNodes(const int& a, int* triple);
void SetRegisterComponent(int i, int group, int index);
void GetRegisterComponentRef(int i, int& group, int& index);
void SetRegisterMatrixFlag(int i);
int GetRegisterMatrixFlag(const int& code);
int BuildComponentRegisterList();
// The next register with a defining component (kind 1 to 9); 0 once at the end, then from the start.
int NextComponentRegister(int& a, int& group, int& index);
// The branches at every node; 1, or 0 after message 845, 846 or 847.
int CountBranches();
// The signed addresses of the branches at the node (+a where it is n1) and their opposite nodes.
const int* GetNodeBranches(int node, int& count, const int*& opposite);
void MergeRegisterDependencies(int i, int k);
void SetDependencyBit(const int& a, const int& b);
void SetDependencyBitByIndex(int i, int j);
int TestDependencyBit(int i, int j);
// The bit matrix becomes dependence counts and lists; 1, or 0 after message 848.
int SetRegDerivatives();
double GetRegisterPartial(int a, int j);
int NextListedRegister(int& a, int& type, double& value, int* nodes, int& count, const int*& list,
                       const double*& partials);
int GetListedRegisters(const int*& list);
int GetTwoNodeElementNodes(int a, int& n1, int& n2);
void DumpDependencyBits();
void FreeRegisters();
// Record i for reading (nullptr outside the store).
const RegisterRecord* RegisterRecordAt(int i);
// Records 0 .. n - 1 as one stretch (empty before the store is allocated), for the passes that read
// many records: one check per index instead of a call.
std::span<const RegisterRecord> RegisterRecords();
int RegisterCount();

// ---------------------------------------------------------------------------------------------
// Frequency derivatives and the AC sensitivity store.

// Slots for the d/dOMEGA of k frequency-dependent registers; 1, or 0 after message 841.
int AllocateOmegaRegister(int k);
void ResetOmegaSlots();
void StoreOmegaDerivative(const int& a, const double& value);
double GetOmegaDerivative(const int& a);
int HasOmegaDerivative(const int& a);
void GetOmegaVector(int i, double* out);
// d(b)/d(the parameter that a is) := value; 1, or 0 after message 844.
int updatesens(const int& a, const int& b, const double& value);
// The AC sensitivity store over the VV indices first to last: a complex register at index i owns
// the rows i - first (real part) and i - first + 1 (imaginary part), each as wide as the count of
// sensitivity parameters. Nothing is allocated for fewer than two indices or no parameters.
void AllocateACSensStore(const int& first, const int& last);
void GetRegisterSensitivity(int c, int j, double& real, double& imaginary);
// The two rows of code c: a system variable's from the AC results, a complex register's from the
// store, any other register's partial derivatives as its real row (the imaginary row 0).
void GetRegisterSensitivities(const int& c, double* row1, double* row2);
// A code outside the store is not stored.
void SetRegisterSensitivities(const int& c, const double* row1, const double* row2);
void DumpRegisters();
void DumpRegisterDerivatives();

}  // namespace tirmex
