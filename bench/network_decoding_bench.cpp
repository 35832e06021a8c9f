// Times the input decoding of a generated large network: a square grid of resistors folded onto
// 390 nodes (the expansion that follows $NET accepts 400 nodes and 12489 branches), with a
// capacitor and an expression-valued current source at every tenth grid point. Usage:
// network_decoding_bench [resistors] (10000 by default). Prints the decoding time and the size of
// what was written.
#include <unistd.h>

#include <chrono>
#include <cmath>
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

// Builds a circuit description as text, writes it to a temporary file and decodes it through the
// engine's own session start, so that only the decoder's share is timed. The generator returns the
// text with the number of resistors it wrote. The main routine then opens a session on the file in
// a fixed order, times one call and prints the sizes read from the engine's shared state before
// releasing it.
struct Network {
  std::string text;
  int resistors = 0;
};

Network Description(int wanted) {
  Network net;
  // A grid point gives up to two resistors, right and down, so about wanted / 2 points are needed:
  // 10000 gives sqrt(5001) = 70.7, rounded up to 71.
  const int side = static_cast<int>(std::ceil(std::sqrt(wanted / 2.0 + 1)));
  net.text = "$$DES\n$NET:\n";
  std::string line;
  auto add = [&](const std::string& statement) {
    // Flushes before the statement that would pass 78 characters, so no statement is split across
    // lines.
    if (line.size() + statement.size() > 78) {
      net.text += line + "\n";
      line.clear();
    }
    line += statement;
  };
  constexpr int kNodes = 390;
  // Folding makes distant grid points share a node: with side 71, point (5,40) has index 395 and
  // becomes N5, the same node as (0,5).
  auto node = [side](int r, int c) { return "N" + std::to_string((r * side + c) % kNodes); };
  int count = 0;
  for (int r = 0; r < side && count < wanted; ++r)
    for (int c = 0; c < side && count < wanted; ++c) {
      if (c + 1 < side && count < wanted)
        add("R" + std::to_string(++count) + "(" + node(r, c) + "," + node(r, c + 1) + ")=1k;");
      if (r + 1 < side && count < wanted)
        add("R" + std::to_string(++count) + "(" + node(r, c) + "," + node(r + 1, c) + ")=2k;");
      // Element names take the unfolded index, which stays unique where node names repeat. In the
      // last column, c + 1 leads to the first node of the next row.
      const int k = r * side + c;
      if (k % 10 == 0) {
        add("C" + std::to_string(k) + "(" + node(r, c) + ",0)=1p;");
        add("J" + std::to_string(k) + "(" + node(r, c) + ",0)=1m*SIN(V(" + node(r, c) + "))+2*V(" + node(r, c + 1) +
            ");");
      }
    }
  net.text += line + "\nEND;\n$$STOP\n";
  // The number written, which the edges of the grid also limit: 71 by 71 points have 2 * 71 * 70 =
  // 9940.
  net.resistors = count;
  return net;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tirmex;
  const int resistors = argc > 1 ? std::atoi(argv[1]) : 10000;
  char pattern[] = "/tmp/tirmex_bench_XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return 1;
  const std::filesystem::path dir = made;
  const std::filesystem::path file = dir / "large.trx";
  const Network net = Description(resistors);
  // The temporary stream closes at the end of this statement, so the text is complete on disk
  // before the session starts.
  std::ofstream(file) << net.text;

  std::vector<std::string> words = {"network_decoding_bench", "-B", "-noecho", file.string()};
  std::vector<char*> args;
  // These pointers lead into the strings of words, which must stay unchanged while the arguments
  // are in use.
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
  // Generating the text, starting the session and copying the lines stay outside the timed span.
  const auto start = std::chrono::steady_clock::now();
  const bool ok = inpdat(work);
  const auto end = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(end - start).count();
  std::printf("%d resistors, %d components: decoding %s in %.3f s; %d words of KK, %d of KF, %d registers\n",
              net.resistors, RUNCOM.rangeTop(3) - RUNCOM.rangeStart(3) + 1, ok ? "done" : "FAILED", seconds, KK(2),
              KFTOP, RUNCOM.registerCount);
  if (!ok) std::printf("error %d %s\n", ERRCOM.messageNumber, std::string(ERRCOM.context.Trimmed()).c_str());

  ReleaseLineStore();
  CloseAllWorkUnits();
  std::error_code ec;
  // With an error code a failed removal does not throw, and the exit status still tells only how
  // the decoding went.
  std::filesystem::remove_all(dir, ec);
  return ok ? 0 : 1;
}
