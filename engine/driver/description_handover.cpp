// The hand-over of the equation system to the engine-side description: the analyses' stores
// receive their settings, the name lists and the register store are built, and the description
// converts the component list. A step that fails ends the hand-over; its callee has recorded the
// message.
#include <algorithm>
#include <cmath>

#include "engine/analyses/analyses.hpp"
#include "engine/driver/equation_setup.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/name_lists.hpp"
#include "engine/model/register_store.hpp"

namespace tirmex {

namespace {

constexpr int kTableMemory = 910;
// data2c's error by local index.
enum Data2cError { kNoRoomForAcResults = 1 };  // 910: the AC result vector
constexpr int kDcByTransient = 5;
constexpr int kAcVectorColumns = 6;

bool Leave() { return TraceErrorExit("data2c", 0, 0); }

// The point count of the pole-zero analysis from the two element counts: 1 for none, else
// 2^(t + 1) + 5 with t the integer part of log2(s) + 0.1.
int AcSize(int s) {
  if (s <= 0) return 1;
  const int t = static_cast<int>(std::log(static_cast<double>(s)) * 1.4426950408888497 + 0.1);
  return static_cast<int>(std::pow(2.0, t + 1) + 5.0);
}

}  // namespace

int HandOverAcSize(int a, int b) { return AcSize(a + b); }

void data2c(const HandOverArguments& a) {
  TraceEnter("data2c");
  EngineDescription& d = Description;
  // The system's sizes and state vectors, and the AC result vector of an operating point.
  d.analysisKindWord = a.analysisKind;
  d.N = a.N;
  d.x = a.x;
  d.xdot = a.xdot;
  if (!AllocateACResultVector(kAcVectorColumns)) {
    TraceErrorExit("data2c", kNoRoomForAcResults, kTableMemory);
    return;
  }
  // The AC work size from the two AC counts.
  d.acSize = AcSize(a.acCountA + a.acCountB);
  // The analyses the run requests, in order.
  SetDescriptionAnalyses(a.analysisRequests, a.IPFFT > 0);
  const int sensitivityDc = a.sensitivityCounts != nullptr ? a.sensitivityCounts[0] : 0;
  if (d.analysisFlags[0] != 0 && a.dcMethod == kDcByTransient)
    SetIntegrationData(a.x, a.xdot, a.intervalRecords, a.N, a.V + 1, a.integrationCount, 6, 0, 0);
  for (int k = 2; k <= 3; ++k)
    if (d.analysisFlags[k - 1] != 0)
      SetIntegrationData(a.x, a.xdot, a.intervalRecords, a.N, a.V + 1, a.integrationCount, a.maximumOrder, a.NINTVL,
                         sensitivityDc);
  if (d.analysisFlags[3] != 0) {
    SetACParameters(a.registers, a.acParameters, a.N);
    if (!AllocateACResultVector(kAcVectorColumns * (a.V + 2L))) {
      TraceErrorExit("data2c", kNoRoomForAcResults, kTableMemory);
      return;
    }
  }
  // The delays, and the most sensitivity parameters any analysis kind asks for.
  d.delayCount = a.delayList != 0 ? KK(a.delayList) : 0;
  if (a.sensitivityCounts != nullptr)
    d.sensitivityParameterCount =
        std::max({a.sensitivityCounts[0], a.sensitivityCounts[1], a.sensitivityCounts[3]});
  // The sensitivity store, the paths, the variable list and the post-processing lists.
  if (!AllocateSensSpace(a.sensitivityCounts, a.sensitivitySpecifications, a.capacity, a.registerCount) ||
      !PathList(a.registers, a.x, a.xdot, a.IPPATH) || !VariableList(a.IPSYS, a.V, a.D, a.registerCount) ||
      !PostProc(a.IPPOST, a.IPCOMP)) {
    Leave();
    return;
  }
  // The parameters of every kind together: each analysis with sensitivity outputs solves for all.
  d.sensitivityParameterCount = std::max(d.sensitivityParameterCount, GetSensParameterList(nullptr));
  // The second column of the AC results exists only in an AC run.
  double* acColumn = d.acResults.Size() > a.V + 1L ? d.acResults.Data() + a.V + 1 : nullptr;
  InitOutputLists(a.registers, a.x, a.xdot, d.acResults.Data(), acColumn, a.D, a.matrixGroups,
                  a.matrixCols.data(), a.matrixRows.data(), a.matrixNames, a.matrixSecondNames);
  ConversionInputs in;
  in.registers = a.registers;
  in.IPCOMP = a.IPCOMP;
  in.N = a.N;
  in.D = a.D;
  in.matrixGroups = a.matrixGroups;
  in.matrixStart = a.matrixStart;
  in.matrixCols = a.matrixCols;
  in.matrixRows = a.matrixRows;
  in.matrixComputed = a.matrixComputed;
  in.matrixConnections = a.matrixConnections;
  in.matrixPostMark = a.matrixPostMark;
  in.largestElementCount = a.largestElementCount;
  in.largestStackDepth = a.largestStackDepth;
  in.namedRegisters = a.namedRegisters;
  in.IPPOST = a.IPPOST;
  if (InitRegister(a.registers, a.registerCount, a.N, a.namedRegisters, a.firstRegisterName) == 0 || conder() == 0 ||
      !ConvertDataFromEngine(in) ||
      !SensitivityList(a.registers, a.sensitivityCounts, a.sensitivitySpecifications, a.capacity)) {
    Leave();
    return;
  }
  GetOutputs(a.outputWords[0], a.outputWords[1], a.outputWords[2], a.outputWords[3]);
  TraceEnter("data2c");
}

}  // namespace tirmex
