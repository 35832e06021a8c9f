#pragma once
// A program run beside a test, as an X smoke test runs one: its standard output read line by line
// as it comes (with timeouts, never a hang), its standard input kept open until the test closes it,
// its environment that of the test with some variables set or removed. The program is ended by its
// own pid when the object goes, should it still run.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tirmex_test {

class RunningProgram {
 public:
  // `environment`: a value sets the variable, nullopt removes it. Standard error goes to the test's,
  // or with `errorsToo` among the lines read.
  static std::unique_ptr<RunningProgram> Start(const std::vector<std::string>& argv,
                                               const std::map<std::string, std::optional<std::string>>& environment,
                                               std::string* problem, bool errorsToo = false);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Reads until a line equal to `line` has come (true) as line number `from` (from 0) or later,
  // the output ends or `timeoutMs` passes.
  bool WaitForLine(const std::string& line, int timeoutMs = 10000, std::size_t from = 0);
  // Reads until `count` lines have come in all.
  bool WaitForLines(std::size_t count, int timeoutMs = 10000);
  // Every line read so far, in order.
  const std::vector<std::string>& Lines() const { return lines_; }
  // Ends the program's standard input.
  void CloseInput();
  // Sends the program a signal (SIGINT, SIGTERM ...) while it runs.
  void Signal(int signal);
  // The exit status once it has ended within `timeoutMs` (-1 when it had to be killed, or died of a
  // signal).
  int Wait(int timeoutMs = 10000);
  // The signal that ended the program by its default action (0 when it exited, still runs or had to
  // be killed).
  int EndingSignal() const { return endingSignal_; }

 private:
  RunningProgram() = default;
  bool ReadMore(int timeoutMs);

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
  bool ended_ = false;
  int status_ = -1;
  int endingSignal_ = 0;
};

}  // namespace tirmex_test
