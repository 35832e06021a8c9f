// Times the input decoding and model expansion of a network built from many copies of a model: a
// model of twenty components on its two external nodes, used between neighbouring nodes of a ring
// of 100 nodes (the network stays within 400 nodes and 800 variables). Usage: model_expansion_bench
// [copies] (800 by default, about 16000 components; 1000 copies fill the control code register of the
// reorganisation, 235). Prints the time and the size of the expanded network.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/driver/main_routine.hpp"
#include "engine/driver/session_resets.hpp"
#include "engine/driver/session_start.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_store.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/units.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/model.hpp"
#include "gui/app/options.hpp"
#include "gui/app/session_windows.hpp"
#include "gui/xlayer/program_entry.hpp"

namespace {

std::string Description(int copies) {
  std::string text = "$$DES\n$MOD:\nCELL(A,B):G;\nDEF(G=1k);\n";
  for (int i = 1; i <= 9; ++i) text += "R" + std::to_string(i) + "(A,B)=G*" + std::to_string(i) + ";\n";
  for (int i = 1; i <= 9; ++i) text += "RB" + std::to_string(i) + "(B,0)=G/" + std::to_string(i) + ";\n";
  text += "C1(A,0)=1p;\nJ1(B,0)=1m*SIN(V(A)-V(B));\nEND;\n$NET:\n";
  constexpr int kNodes = 100;
  for (int c = 0; c < copies; ++c)
    text += "X" + std::to_string(c) + "(N" + std::to_string(c % kNodes) + ",N" + std::to_string((c + 1) % kNodes) +
            ")=CELL(G=" + std::to_string(1 + c % 7) + "k);\n";
  return text + "R0(N0,0)=1;\nEND;\n$$STOP\n";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tirmex;
  const int copies = argc > 1 ? std::atoi(argv[1]) : 800;
  char pattern[] = "/tmp/tirmex_bench_XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return 1;
  const std::filesystem::path dir = made;
  const std::filesystem::path file = dir / "copies.trx";
  std::ofstream(file) << Description(copies);

  std::vector<std::string> words = {"model_expansion_bench", "-B", "-noecho", file.string()};
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  ResetOptionFlags();
  static SessionWindows windows;
  SetWindowPort(windows);
  SetProgramArguments(static_cast<int>(args.size()), args.data());
  TIMSTA();
  CLRCOM();
  RUNCOM.analysisMask = 15;
  if (!InitLineStore(NWWINL, 80)) return 1;
  STARTU("");
  if (RUNCOM.KSTAT != kRunning) return 1;
  NXTRUN();
  CopyDescriptionLines();

  int work = -1;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = inpdat(work);
  const auto end = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(end - start).count();
  std::printf("%d copies: decoding and expansion %s in %.3f s; %d components, %d variables, %d words of KK\n", copies,
              ok ? "done" : "FAILED", seconds, RUNCOM.IPCOMP > 0 ? KK(RUNCOM.IPCOMP) : 0, RUNCOM.NSYSV, KK(2));
  if (!ok) std::printf("error %d %s\n", ERRCOM.messageNumber, std::string(ERRCOM.context.Trimmed()).c_str());

  ReleaseLineStore();
  CloseAllWorkUnits();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return ok ? 0 : 1;
}
