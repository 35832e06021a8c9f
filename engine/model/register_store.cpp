// The register records: what the engine-side description knows of every VV entry besides its
// value, the dependences of registers on the sensitivity parameters (a bit matrix while the
// description is built, then one pool of lists), the lists the analyses walk, the branches at every
// node, and the context lines of an error found while a component was being evaluated.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/evaluation/model_links.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/model/name_lists.hpp"
#include "engine/model/register_store.hpp"
#include "engine/model/register_store_work.hpp"
#include "engine/sparse/sensitivity_data.hpp"

namespace tirmex {

// Holds the one store behind all functions here, and the order of use matters. InitRegister clears
// it and allocates the records; descriptions, groups, parameters and dependence bits are then
// filled in. SetRegDerivatives turns the finished bits into lists and frees them, while
// BuildComponentRegisterList and CountBranches derive their tables from the types and nodes
// recorded by then. Callers name a register either by index from 0 or by address, which is
// kRegisterAddressBase + 1 + index. Pointers handed out lead into the store and end with
// FreeRegisters or the next InitRegister.
RegisterStoreData RegisterStore;

namespace {

// A short alias for the same object. FreeRegisters assigns a fresh value to it, so the reference
// stays good while everything it owned is gone.
RegisterStoreData& R = RegisterStore;

// The store's errors, each routine's by local index with its messages: all are memory refused.
enum AllocateRegisterError { kNoRecords = 1, kNoGroupWords, kNoBits };
// Local errors count from 1, so entry 0 is only a filler. A new enumerator needs its message at
// the same position, and the array size must follow the last enumerator.
constexpr int kAllocateRegisterMessages[kNoBits + 1] = {0, 842, 843, 842};
enum SetPartialDerivativeError { kNoPartialRow = 1 };
constexpr int kSetPartialDerivativeMessages[kNoPartialRow + 1] = {0, 840};
enum CountBranchesError { kNoBranchCounts = 1, kNoBranchPools, kNoBranchStarts };
constexpr int kCountBranchesMessages[kNoBranchStarts + 1] = {0, 845, 846, 847};
enum SetRegDerivativesError { kNoDependencePool = 1, kNoListedRegisters };
constexpr int kSetRegDerivativesMessages[kNoListedRegisters + 1] = {0, 848, 848};

// The overloads select routine name and message table by the enum type, so an error cannot be
// paired with another routine's messages. The result is passed on as the routine's own return
// value, where success is 1.
bool Fail(AllocateRegisterError e) {
  return TraceErrorExit("AllocateRealNumberRegister", e, kAllocateRegisterMessages[e]);
}
bool Fail(SetPartialDerivativeError e) {
  return TraceErrorExit("SetPartialDerivative", e, kSetPartialDerivativeMessages[e]);
}
bool Fail(CountBranchesError e) { return TraceErrorExit("CountBranches", e, kCountBranchesMessages[e]); }
bool Fail(SetRegDerivativesError e) { return TraceErrorExit("SetRegDerivatives", e, kSetRegDerivativesMessages[e]); }

// Also serves as the condition of the loops over all registers: with no records allocated it fails
// at once and they run zero times.
bool ValidIndex(int i) { return R.records && i >= 0 && i < R.n; }
bool ValidParameter(int j) { return j >= 0 && j < R.parameterCount; }
int AddressOf(int i) { return kRegisterAddressBase + 1 + i; }
// Row i of the bit matrix. It needs R.bits and a valid i, which the callers check first. Parameter
// j is bit j % 32 of word j / 32, so parameter 40 is bit 8 of word 1.
unsigned* BitRow(int i) { return R.bits.get() + static_cast<long>(i) * R.bitWords; }

// The group word of a variable (a system variable below 100000001, else a register).
int* GroupWord(int code) {
  // Codes 0 to S are all accepted, which is why groupWords has S + 1 entries. A code outside both
  // ranges yields null.
  if (code < kRegisterAddressBase + 1) return R.groupWords && code >= 0 && code <= R.S ? &R.groupWords[code] : nullptr;
  RegisterRecord* r = RecordOfAddress(code);
  return r != nullptr ? &r->minfo : nullptr;
}

// Name indices may be stored negative; the text is looked up by the absolute value. An unknown
// name gives an empty string.
std::string NameText(int nameIndex) {
  const char* text = GetVariableNameText(std::abs(nameIndex));
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

// The inverse of AddressOf, and the guard for callers with an address of uncertain origin: system
// variable codes and addresses past the last register give null.
RegisterRecord* RecordOfAddress(int a) {
  const long i = static_cast<long>(a) - kRegisterAddressBase - 1;
  return R.records && i >= 0 && i < R.n ? &R.records[i] : nullptr;
}

const RegisterRecord* RegisterRecordAt(int i) { return ValidIndex(i) ? &R.records[i] : nullptr; }
std::span<const RegisterRecord> RegisterRecords() {
  if (!R.records || R.n <= 0) return {};
  return {R.records.get(), static_cast<std::size_t>(R.n)};
}
int RegisterCount() { return R.n; }

// ---------------------------------------------------------------------------------------------
// Set-up.

int AllocateRealNumberRegister() {
  // InitRegister must have set n, S and parameterCount, since the arrays are sized from them.
  // After a failure, what was already allocated stays until the next FreeRegisters.
  TraceEnter("AllocateRealNumberRegister");
  NoteDescriptionStructureChange();
  R.records = AllocateArray<RegisterRecord>(R.n);
  R.partialRows = AllocateArray<std::unique_ptr<double[]>>(R.n);
  if (!R.records || !R.partialRows) return Fail(kNoRecords);
  R.groupWords = AllocateArray<int>(static_cast<long>(R.S) + 1);
  if (!R.groupWords) return Fail(kNoGroupWords);
  // Without parameters there is no bit matrix, and the routines that use it take a null pointer as
  // no dependences.
  if (R.parameterCount > 0) {
    // One word more than the quotient covers a remainder: 31 parameters take 1 word per register,
    // 32 take 2.
    R.bitWords = R.parameterCount / 32 + 1;
    R.bits = AllocateArray<unsigned>(static_cast<long>(R.n) * R.bitWords);
    if (!R.bits) return Fail(kNoBits);
  }
  TraceEnter("AllocateRealNumberRegister");
  return 1;
}

// Clears the previous store before setting anything, because FreeRegisters would wipe the new
// sizes too. The caller's vv is kept as a pointer, not copied, and NextListedRegister reads values
// through it later, so the array must outlive the store's use.
int InitRegister(double* vv, const int& n, const int& S, const int& m, const int& firstName) {
  TraceEnter("InitRegister");
  FreeRegisters();
  R.vv = vv;
  R.n = std::max(n, 0);
  R.S = std::max(S, 0);
  // The list itself is only needed for the call; what is kept is the number of parameters.
  std::vector<int> parameters(static_cast<std::size_t>(kSensitivityParameterEntries), 0);
  R.parameterCount = std::max(GetSensParameterList(parameters.data()), 0);
  // The derivative slots are as wide as the parameters the store numbered before the records existed.
  R.sensitivityCount = R.parameterCount;
  if (AllocateRealNumberRegister() == 0) return TraceErrorExit("InitRegister", 0, 0);
  // The first m registers get consecutive names, with m limited to the records that exist:
  // firstName 20 and m 3 give 20, 21 and 22.
  for (int i = 0; i < std::min(m, R.n); ++i) R.records[i].nam = firstName + i;
  TraceEnter("InitRegister");
  return 1;
}

// Set this before the first SetPartialDerivative. A row gets the width in force when it is made,
// but later accesses are checked against the current count.
void SetSensitivityCount(int P) { R.sensitivityCount = std::max(P, 0); }

// Zero for a kind outside the DC to AC range or without sensitivities of its own. Otherwise the
// larger count wins: MSENS of 2 with 5 derivative slots gives 5.
int SensitivityColumns(int kind) {
  if (kind < kDcKind || kind > kAcKind) return 0;
  return RUNCOM.MSENS(kind) > 0 ? std::max(RUNCOM.MSENS(kind), R.sensitivityCount) : 0;
}

// Marks r * c consecutive codes from v as one group. The first gets ~g, which is negative even for
// group 0, and the others their distance from the first; 0 remains free to mean no group. Group 2
// at code 10 with 2 by 2 members stores -3, 1, 2, 3.
void SetGroupInfo(int g, int v, int r, int c) {
  const long count = static_cast<long>(r) * c;
  for (long k = count - 1; k >= 0; --k) {
    int* word = GroupWord(static_cast<int>(v + k));
    if (word != nullptr) *word = k == 0 ? ~g : static_cast<int>(k);
  }
}

// The field takes any j, but only a valid parameter number sets a bit, which makes the parameter's
// register dependent on itself.
void SetSensitivityParameter(int i, int j) {
  if (!ValidIndex(i)) return;
  R.records[i].sensField = j;
  if (R.bits && ValidParameter(j)) BitRow(i)[j / 32] |= 1u << (j % 32);
}

int GetRegisterSensIndex(int i) { return ValidIndex(i) ? R.records[i].sensField : -1; }

int SensParameterIndex(int code) {
  return InSensParameterRange(code) ? GetRegisterSensIndex(code - kRegisterAddressBase - 1) : -1;
}

// Here k counts from 1. A register with stored partials returns the one for k; a register that is
// itself parameter k - 1 has derivative 1; everything else has 0.
double GetRegisterSensDerivative(int code, int k) {
  if (code <= kRegisterAddressBase) return 0.0;
  const int r = code - kRegisterAddressBase - 1;
  const int j = k - 1;
  const int s = GetRegisterSensIndex(r);
  if (s == kHasPartials) return GetPartialDerivative(r, j);
  // The test on j matters for k of 0: j is then -1 and would equal the -1 returned for an invalid
  // register.
  return s == j && j >= 0 ? 1.0 : 0.0;
}

double GetPartialDerivative(int i, int j) {
  if (!ValidIndex(i) || R.records[i].partials == nullptr || j < 0 || j >= R.sensitivityCount) return 0.0;
  return R.records[i].partials[j];
}

// The row is created at the first call for a register. A j outside the slots stores no value but
// still creates the row and marks the register, and an invalid i counts as success.
int SetPartialDerivative(int i, int j, double value) {
  TraceEnter("SetPartialDerivative");
  if (ValidIndex(i)) {
    RegisterRecord& r = R.records[i];
    if (r.partials == nullptr) {
      R.partialRows[i] = AllocateArray<double>(R.sensitivityCount);
      if (!R.partialRows[i]) return Fail(kNoPartialRow);
      r.partials = R.partialRows[i].get();
    }
    if (j >= 0 && j < R.sensitivityCount) r.partials[j] = value;
    // This replaces a parameter number stored in the same field, so from now on
    // GetRegisterSensDerivative reads the row.
    r.sensField = kHasPartials;
  }
  TraceEnter("SetPartialDerivative");
  return 1;
}

int HasModelInfo(int code) {
  const int* w = GroupWord(code);
  return w != nullptr && *w != 0 ? 1 : 0;
}

// A positive word is the distance back to the group's first code, whose word is the complement of
// the group. For the group 2 example at codes 10 to 13, code 12 holds 2, leads to code 10 with -3,
// and ~-3 is 2. Codes without a group give -1.
int GetModelInfo(int code) {
  int* w = GroupWord(code);
  if (w == nullptr || *w == 0) return -1;
  if (*w > 0) w = GroupWord(code - *w);
  return w != nullptr && *w < 0 ? ~*w : -1;
}

// Group numbers count from 1 here, so a code without a group gives 0.
int GetModelGroupNumber(const int& code) { return GetModelInfo(code) + 1; }

// A name of 0 or less and a negative path leave the stored ones as they are, whereas type and
// nodes are always replaced. The listed flag can only be switched on, so a later call with 0 does
// not take it back.
void SetRegisterDescription(int i, int name, int path, std::uint8_t type, const int* triple, int listed) {
  if (!ValidIndex(i)) return;
  NoteDescriptionStructureChange();
  RegisterRecord& r = R.records[i];
  if (name > 0) r.nam = name;
  if (path >= 0) r.pth = path;
  r.type = type;
  r.n0 = triple[0];
  r.n1 = triple[1];
  r.n2 = triple[2];
  if (listed != 0) r.alwaysListed = 1;
}

int GetRegisterType(int i) { return ValidIndex(i) ? R.records[i].type : 0; }

void GetRegisterNodeTriple(int i, int* triple) {
  const RegisterRecord* r = RegisterRecordAt(i);
  triple[0] = r != nullptr ? r->n0 : 0;
  triple[1] = r != nullptr ? r->n1 : 0;
  triple[2] = r != nullptr ? r->n2 : 0;
}

// Takes an address where GetRegisterNodeTriple takes an index, and returns the type as well.
// Without a record the nodes and the type are all 0.
int GetRegisterNodes(const int& a, int* triple) {
  const RegisterRecord* r = RecordOfAddress(a);
  triple[0] = r != nullptr ? r->n0 : 0;
  triple[1] = r != nullptr ? r->n1 : 0;
  triple[2] = r != nullptr ? r->n2 : 0;
  return r != nullptr ? r->type : 0;
}

void SetRegisterComponent(int i, int group, int index) {
  if (!ValidIndex(i)) return;
  R.records[i].componentGroup = group;
  R.records[i].componentIndex = index;
}

// Group -1 with index 0 is the answer for an index without a record.
void GetRegisterComponentRef(int i, int& group, int& index) {
  group = ValidIndex(i) ? R.records[i].componentGroup : -1;
  index = ValidIndex(i) ? R.records[i].componentIndex : 0;
}

void SetRegisterMatrixFlag(int i) {
  if (ValidIndex(i)) R.records[i].matrixFlag = 1;
}

int GetRegisterMatrixFlag(const int& code) {
  const RegisterRecord* r = RecordOfAddress(code);
  return r != nullptr ? r->matrixFlag : 0;
}

// ---------------------------------------------------------------------------------------------
// Lookups.

int FindRegisterByName(int name, int path) {
  for (int i = 0; ValidIndex(i); ++i)
    if (R.records[i].pth == path && std::abs(R.records[i].nam) == name) return AddressOf(i);
  return -1;
}

// Returns 1 only for a branch register. Node, path and name are filled in as soon as a record
// exists, even when the result is 0; the two flags stay 0 in that case.
int GetRegisterOutputInfo(int a, std::uint8_t& hasCurrent, int& n0, int& pth, int& nam, std::uint8_t& mutual) {
  hasCurrent = mutual = 0;
  const RegisterRecord* r = RecordOfAddress(a);
  n0 = r != nullptr ? r->n0 : 0;
  pth = r != nullptr ? r->pth : 0;
  nam = r != nullptr ? r->nam : 0;
  if (r == nullptr) return 0;
  // Generated statements are not branches of the description.
  const std::string name = NameText(r->nam);
  if (name.compare(0, 6, "G_P_1_") == 0 || name.compare(0, 6, "G_P_2_") == 0) return 0;
  if (!IsBranchKind(r->type)) return 0;
  mutual = r->type == kTypeM ? 1 : 0;
  hasCurrent = r->n0 > 0 ? 1 : 0;
  return 1;
}

// The text lives in a static buffer that the next call overwrites, so copy it if it must last.
const char* RegisterName(int a) {
  static char text[kSystemVariableNameChars + 1];
  char work[kSystemVariableNameChars + 1];
  const RegisterRecord* r = RecordOfAddress(a);
  const int item[7] = {7, r != nullptr ? r->pth : 0, r != nullptr ? r->nam : 0, 0, a, 0, 0};
  text[0] = '\0';
  ModelLink.GetSystemVariableName(item, text, work);
  return text;
}

// Encloses the register's name in its model path: path X1(X2( with two levels and name R1 gives
// X1(X2(R1)). The two variable types get a leading %, and a register without a name gives an empty
// string.
std::string RegisterElementText(int a) {
  const RegisterRecord* r = RecordOfAddress(a);
  if (r == nullptr || r->nam == 0) return {};
  std::string own = NameText(r->nam);
  if (r->type == kTypeVariable || r->type == kTypeExplicitDefinition) own = "%" + own;
  char path[kPathNameChars + 1] = {};
  const int levels = r->pth > 0 ? GetPathName(r->pth, path, static_cast<int>(sizeof path)) : 0;
  if (levels <= 0) return own;
  std::string uses(path);
  // Adds the opening parenthesis if the path text lacks it, so that it matches the closing ones,
  // one per level.
  if (uses.empty() || uses.back() != '(') uses += '(';
  return uses + own + std::string(static_cast<std::size_t>(levels), ')');
}

// The sign of a selects the bracketed node, matching the signs in the branch pool: for R1 between
// A and B a positive address gives R1([A],B), a negative one R1(A,[B]). Both buffers need
// kSystemVariableNameChars + 1 characters; longer text is cut.
void FormatBranchText(int a, char* text, char* pathText) {
  const RegisterRecord* r = RecordOfAddress(std::abs(a));
  text[0] = pathText[0] = '\0';
  if (r == nullptr) return;
  // Each lookup gets its own copy of the path. The path text is taken from the key of node 1, or
  // from that of node 2 if n1 is 0.
  int key1 = r->pth, key2 = r->pth;
  const std::string node1 = NameText(LookupVariableMember(r->n1, key1));
  const std::string node2 = NameText(LookupVariableMember(r->n2, key2));
  std::string branch = NameText(r->nam) + "(";
  branch += a > 0 ? "[" + node1 + "]," + node2 : node1 + ",[" + node2 + "]";
  branch += ")";
  std::snprintf(text, kSystemVariableNameChars + 1, "%s", branch.c_str());
  std::snprintf(pathText, kSystemVariableNameChars + 1, "%s", GetPathTextPtr(r->n1 != 0 ? key1 : key2));
}

// ---------------------------------------------------------------------------------------------
// The component-register list and the branch tables.

int BuildComponentRegisterList() {
  int count = 0;
  for (int i = 0; ValidIndex(i); ++i) count += IsElementKind(R.records[i].type) ? 1 : 0;
  // A list that could not be made is an empty one, never the count of an earlier list.
  R.componentCount = 0;
  R.componentCursor = 0;
  // One entry more than needed, so a description without elements still asks for a non-empty
  // array. Entries are indices, unlike the addresses in R.listed.
  R.components = AllocateArray<int>(count + 1);
  if (!R.components) return 0;
  for (int i = 0; ValidIndex(i); ++i)
    if (IsElementKind(R.records[i].type)) R.components[R.componentCount++] = i;
  return 1;
}

// The cursor is part of the store, so only one walk can run at a time. The call that returns 0
// also rewinds it; a walk left early makes the next one start in the middle.
int NextComponentRegister(int& a, int& group, int& index) {
  if (R.componentCursor >= R.componentCount) {
    R.componentCursor = 0;
    return 0;
  }
  const int i = R.components[R.componentCursor++];
  a = AddressOf(i);
  group = R.records[i].componentGroup;
  index = R.records[i].componentIndex;
  return 1;
}

namespace {

// One end may be node 0, but not both. The range tests matter because CountBranches uses the nodes
// directly as array indices.
bool IsBranch(const RegisterRecord& r) {
  return IsBranchKind(r.type) && (r.n1 != 0 || r.n2 != 0) && r.n1 >= 0 && r.n1 <= R.S && r.n2 >= 0 &&
         r.n2 <= R.S;
}

}  // namespace

// Sorts the branches by node in two passes. Each branch is entered at both ends, positive at n1
// and negative at n2. Branches A1 from 1 to 2 and A2 from 2 to 0 give counts 1, 1, 2 for nodes 0
// to 2, starts 0, 1, 2, and the pool -A2, A1, -A1, A2.
int CountBranches() {
  TraceEnter("CountBranches");
  R.branchCounts = AllocateArray<int>(static_cast<long>(R.S) + 1);
  if (!R.branchCounts) return Fail(kNoBranchCounts);
  // Skips the leading registers without nodes once, so that both passes can begin behind them.
  int first = 0;
  while (ValidIndex(first) && R.records[first].n1 == 0 && R.records[first].n2 == 0) ++first;
  long b = 0;
  int last = -1;
  for (int i = first; ValidIndex(i); ++i) {
    const RegisterRecord& r = R.records[i];
    if (!IsBranch(r)) continue;
    ++R.branchCounts[r.n1];
    ++R.branchCounts[r.n2];
    ++b;
    last = i;
  }
  // Old tables go before the test on b, so a recount that finds no branches leaves none behind for
  // GetNodeBranches.
  R.branchPool.reset();
  R.oppositePool.reset();
  R.branchStarts.reset();
  R.oppositeStarts.reset();
  if (b > 0) {
    R.branchPool = AllocateArray<int>(2 * b);
    R.oppositePool = AllocateArray<int>(2 * b);
    if (!R.branchPool || !R.oppositePool) return Fail(kNoBranchPools);
    R.branchStarts = AllocateArray<int>(static_cast<long>(R.S) + 1);
    R.oppositeStarts = AllocateArray<int>(static_cast<long>(R.S) + 1);
    if (!R.branchStarts || !R.oppositeStarts) return Fail(kNoBranchStarts);
    int start = 0;
    for (int node = 0; node <= R.S; ++node) {
      R.branchStarts[node] = R.oppositeStarts[node] = start;
      start += R.branchCounts[node];
      // The count has served its purpose in the running start and becomes the fill position of the
      // node; after the second pass it holds the count again.
      R.branchCounts[node] = 0;
    }
    for (int i = first; i <= last; ++i) {
      const RegisterRecord& r = R.records[i];
      if (!IsBranch(r)) continue;
      // The address must be stored before the opposite node, since the increment that moves the
      // node's fill position sits in the second statement.
      R.branchPool[R.branchStarts[r.n1] + R.branchCounts[r.n1]] = AddressOf(i);
      R.oppositePool[R.oppositeStarts[r.n1] + R.branchCounts[r.n1]++] = r.n2;
      R.branchPool[R.branchStarts[r.n2] + R.branchCounts[r.n2]] = -AddressOf(i);
      R.oppositePool[R.oppositeStarts[r.n2] + R.branchCounts[r.n2]++] = r.n1;
    }
  }
  TraceEnter("CountBranches");
  return 1;
}

// Returns the signed addresses at a node, with the node at the other end of each in the parallel
// opposite array. Both lead into the store and hold until the next CountBranches or FreeRegisters.
const int* GetNodeBranches(int node, int& count, const int*& opposite) {
  count = 0;
  opposite = nullptr;
  if (!R.branchCounts || !R.branchPool || node < 0 || node > R.S || R.branchCounts[node] == 0) return nullptr;
  count = R.branchCounts[node];
  opposite = R.oppositePool.get() + R.oppositeStarts[node];
  return R.branchPool.get() + R.branchStarts[node];
}

// ---------------------------------------------------------------------------------------------
// Dependences on the sensitivity parameters.

void MergeRegisterDependencies(int i, int k) {
  if (!R.bits || !ValidIndex(i) || !ValidIndex(k)) return;
  for (int w = 0; w < R.bitWords; ++w) BitRow(i)[w] |= BitRow(k)[w];
}

void SetDependencyBitByIndex(int i, int j) {
  if (R.bits && ValidIndex(i) && ValidParameter(j)) BitRow(i)[j / 32] |= 1u << (j % 32);
}

// Here a is the parameter's register and b the one that depends on it, both as addresses. If a
// carries no valid parameter number, nothing is set.
void SetDependencyBit(const int& a, const int& b) {
  const RegisterRecord* parameter = RecordOfAddress(a);
  if (parameter == nullptr) return;
  SetDependencyBitByIndex(b - kRegisterAddressBase - 1, parameter->sensField);
}

int TestDependencyBit(int i, int j) {
  if (!R.bits || !ValidIndex(i) || !ValidParameter(j)) return 0;
  return (BitRow(i)[j / 32] >> (j % 32)) & 1u;
}

// Call once, when all dependence bits are set. If registers 0 and 2 depend on parameters 0, 3 and
// on 1, the pool becomes 0, 3, 1, with register 0 pointing at its start and register 2 at its
// third entry. A second call would find no bits and leave every list empty.
int SetRegDerivatives() {
  TraceEnter("SetRegDerivatives");
  long total = 0;
  for (int i = 0; ValidIndex(i); ++i) {
    int count = 0;
    for (int j = 0; j < R.parameterCount; ++j) count += TestDependencyBit(i, j);
    R.records[i].dependenceCount = count;
    total += count;
  }
  R.dependencePool = AllocateArray<int>(total + 1);
  if (!R.dependencePool) return Fail(kNoDependencePool);
  long at = 0;
  for (int i = 0; ValidIndex(i); ++i) {
    RegisterRecord& r = R.records[i];
    r.dependenceList = nullptr;
    if (r.dependenceCount == 0) continue;
    r.dependenceList = R.dependencePool.get() + at;
    for (int j = 0; j < R.parameterCount; ++j)
      if (TestDependencyBit(i, j) != 0) R.dependencePool[at++] = j;
  }
  // From here on TestDependencyBit returns 0 and the routines that set bits have no effect.
  R.bits.reset();
  int listed = 0;
  // Counting and filling share this test, so the array is sized for exactly what is stored. An
  // element qualifies by a dependence or by its flag; other kinds never do.
  auto isListed = [](const RegisterRecord& r) {
    return (r.dependenceCount > 0 || r.alwaysListed != 0) && IsElementKind(r.type);
  };
  for (int i = 0; ValidIndex(i); ++i) listed += isListed(R.records[i]) ? 1 : 0;
  R.listed = AllocateArray<int>(listed + 1);
  if (!R.listed) return Fail(kNoListedRegisters);
  R.listedCount = 0;
  for (int i = 0; ValidIndex(i); ++i)
    if (isListed(R.records[i])) R.listed[R.listedCount++] = AddressOf(i);
  R.listedCursor = 0;
  TraceEnter("SetRegDerivatives");
  return 1;
}

double GetRegisterPartial(int a, int j) {
  const RegisterRecord* r = RecordOfAddress(a);
  if (r == nullptr || r->partials == nullptr || j < 0 || j >= R.sensitivityCount) return 0.0;
  return r->partials[j];
}

// Works with a cursor as NextComponentRegister does, rewinding when it returns 0. The value is
// read from vv at the time of the call. The list and partials pointers belong to the store and are
// null for a register without them.
int NextListedRegister(int& a, int& type, double& value, int* nodes, int& count, const int*& list,
                       const double*& partials) {
  if (R.listedCursor >= R.listedCount) {
    R.listedCursor = 0;
    return 0;
  }
  a = R.listed[R.listedCursor++];
  const RegisterRecord* r = RecordOfAddress(a);
  const int i = a - kRegisterAddressBase - 1;
  type = r->type;
  value = R.vv != nullptr ? R.vv[i] : 0.0;
  nodes[0] = r->n0;
  nodes[1] = r->n1;
  nodes[2] = r->n2;
  count = r->dependenceCount;
  list = r->dependenceList;
  partials = r->partials;
  return 1;
}

// Gives the whole list of addresses at once and leaves the cursor of NextListedRegister alone.
int GetListedRegisters(const int*& list) {
  list = R.listed.get();
  return R.listedCount;
}

int GetTwoNodeElementNodes(int a, int& n1, int& n2) {
  const RegisterRecord* r = RecordOfAddress(a);
  const int type = r != nullptr ? r->type : 0;
  if (type == kTypeL || type == kTypeC || type == kTypeG || type == kTypeJ || type == kTypeReciprocalG) {
    n1 = r->n1;
    n2 = r->n2;
    return 1;
  }
  n1 = n2 = 0;
  return 0;
}

// Of use only before SetRegDerivatives, which frees the bits: afterwards each register's line
// would show no parameters.
void DumpDependencyBits() {
  for (int i = 0; ValidIndex(i); ++i) {
    std::string line = "conder: " + std::to_string(AddressOf(i)) + "     ";
    for (int j = 0; j < R.parameterCount; ++j)
      if (TestDependencyBit(i, j) != 0) line += " " + std::to_string(j) + "  ";
    Windows().SpyPrint((line + "\n").c_str());
  }
}

// Assigning an empty store releases the arrays it owns and resets counts and cursors in one step.
void FreeRegisters() {
  NoteDescriptionStructureChange();
  R = RegisterStoreData{};
}

// ---------------------------------------------------------------------------------------------
// The context of an error found while a component was evaluated: the register's statement and the
// chain of model references that leads to it.

namespace {

// A line of the error record holds 80 characters: a longer one goes on, indented, in the next.
void AppendContextLine(std::string line) {
  constexpr std::size_t kWidth = 80;
  while (line.size() > kWidth) {
    // The last blank at or before position 80 ends the piece, which therefore has at most 80
    // characters.
    std::size_t cut = line.rfind(' ', kWidth);
    // Continuation lines begin with four blanks. Cutting inside that indent would give an empty
    // piece and the same line again without end, so such a line is cut at full width.
    if (cut == std::string::npos || cut <= 4) cut = kWidth;
    AppendErrorLine(line.substr(0, cut).c_str());
    const std::size_t next = line.find_first_not_of(' ', cut);
    line = next == std::string::npos ? std::string() : "    " + line.substr(next);
  }
  if (!line.empty()) AppendErrorLine(line.c_str());
}

}  // namespace

// Writes nothing when no register is being evaluated. For R1 under path X1(X2( the lines name R1
// in the model of X2, then X2 in the model of X1, then X1 in $NET.
void FormatErrorContext() {
  const int a = GetEvaluatedRegister();
  if (a == 0) return;
  const RegisterRecord* r = RecordOfAddress(a);
  // The register's own name: the model levels follow on lines of their own.
  const std::string name = r != nullptr ? NameText(r->nam) : std::string();
  // The levels of the register's model path, innermost last: each the instance name of its model
  // reference and the model that reference's path is in.
  std::vector<std::string> instances, models;
  int path = r != nullptr ? r->pth : 0;
  char buffer[kPathNameChars + 1];
  const int levels = path > 0 ? GetPathName(path, buffer, static_cast<int>(sizeof buffer)) : 0;
  std::string remaining = levels > 0 ? std::string(buffer) : std::string();
  instances.assign(static_cast<std::size_t>(levels) + 1, std::string());
  models.assign(static_cast<std::size_t>(levels) + 1, std::string());
  // Peels the path from the inside out. X1(X2( gives instance X2 and leaves X1(, which is looked
  // up as the next path; then X1 is left alone and the walk ends. The model text must be taken
  // before path moves on to the outer level.
  for (int level = levels; level >= 1; --level) {
    if (!remaining.empty() && remaining.back() == '(') remaining.pop_back();
    const std::size_t open = remaining.rfind('(');
    instances[static_cast<std::size_t>(level)] = open == std::string::npos ? remaining : remaining.substr(open + 1);
    models[static_cast<std::size_t>(level)] = GetPathTextPtr(path);
    remaining = open == std::string::npos ? std::string() : remaining.substr(0, open + 1);
    path = remaining.empty() ? 0 : FindPathByName(remaining.c_str());
  }
  const bool french = Windows().GetLanguage() != 0;
  if (levels == 0) {
    AppendContextLine((french ? "dans la spécification de " : "in specification of ") + name +
                      (french ? " dans " : " in ") + "$NET");
    return;
  }
  AppendContextLine((french ? "dans la spécification de " : "in specification of ") + name +
                    (french ? " dans $MODEL: " : " in $MODEL: ") + models[static_cast<std::size_t>(levels)]);
  for (int j = 1; j <= levels - 1; ++j)
    AppendContextLine((french ? "référencé de " : "referenced from ") +
                      instances[static_cast<std::size_t>(levels - j + 1)] + (french ? " en $MODEL: " : " in $MODEL: ") +
                      models[static_cast<std::size_t>(levels - j)]);
  AppendContextLine((french ? "référencé de " : "referenced from ") + instances[1] + (french ? " en $NET" : " in $NET"));
}

}  // namespace tirmex
