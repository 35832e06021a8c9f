#pragma once
// A description compiled and set up through the real pipeline in-process, in a temporary directory of
// its own and a fresh session each time: what the benchmarks time of the input decoding and the
// equation set-up before they go on to the solvers and analyses.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/compiler/compiler.hpp"
#include "engine/driver/end_of_run.hpp"
#include "engine/driver/equation_setup.hpp"
#include "engine/driver/main_routine.hpp"
#include "engine/driver/session_resets.hpp"
#include "engine/driver/session_start.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_store.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/units.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/solvers/solvers.hpp"
#include "engine/sparse/sparse_jacobian.hpp"
#include "gui/app/options.hpp"
#include "gui/app/session_windows.hpp"
#include "gui/xlayer/program_entry.hpp"

namespace tirmex {

class InProcessSession {
 public:
  // `now` gives the time in seconds the benchmark measures by (wall or processor time).
  explicit InProcessSession(double (*now)()) : now_(now) {
    char pattern[] = "/tmp/tirmex_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) std::exit(1);
    dir_ = made;
    file_ = dir_ / "bench.trx";
  }
  ~InProcessSession() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Compiles and sets up `description` in a fresh session; the two times in seconds. False (with the
  // message shown) when a step failed.
  bool SetUp(const std::string& description, double& compile, double& setUp) {
    std::ofstream(file_) << description;
    words_ = {"tirmex_bench", "-B", "-noecho", file_.string()};
    args_.clear();
    for (std::string& w : words_) args_.push_back(w.data());
    ResetOptionFlags();
    static SessionWindows windows;
    SetWindowPort(windows);
    SetProgramArguments(static_cast<int>(args_.size()), args_.data());
    TIMSTA();
    CLRCOM();
    RUNCOM.analysisMask = 15;
    if (!InitLineStore(NWWINL, 80)) return false;
    STARTU("");
    if (RUNCOM.KSTAT != kRunning) return false;
    NXTRUN();
    CopyDescriptionLines();
    const double t0 = now_();
    int work = -1;
    bool ok = inpdat(work);
    const double t1 = now_();
    int none = 0;
    ok = ok && matri(none) && AllocateJacobian() != 0;
    for (int v = 1; ok && v <= kSystemVariableCapacity; ++v) RUNCOM.XVEC(v) = RUNCOM.XD(v) = 0.0;
    ok = ok && conel() && InitializeNumOperations() != 0;
    const double t2 = now_();
    compile = t1 - t0;
    setUp = t2 - t1;
    if (!ok) std::printf("error %d %s\n", ERRCOM.messageNumber, std::string(ERRCOM.context.Trimmed()).c_str());
    return ok;
  }

  static void Release() {
    ReleaseAll();
    ReleaseLineStore();
    CloseAllWorkUnits();
  }

 private:
  double (*now_)();
  std::filesystem::path dir_, file_;
  std::vector<std::string> words_;
  std::vector<char*> args_;
};

}  // namespace tirmex
