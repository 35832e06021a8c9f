/*
 * Runs a program as a child process with pipes on its standard input and output, and turns what it
 * writes into lines a test can wait for. Start forks and gives the parent's pipe ends to a
 * RunningProgram. All waits read through ReadMore, which gathers bytes in partial_ and moves whole
 * lines to lines_. status_ tells whether the child was reaped, and so whether its pid may still be
 * signalled.
 */
#include "support/running_program.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace tirmex_test {
namespace {

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Never below 0, because poll takes a negative timeout as waiting without end.
int MillisecondsLeft(double until) { return std::max(0, static_cast<int>((until - Now()) * 1000.0)); }

}  // namespace

std::unique_ptr<RunningProgram> RunningProgram::Start(
    const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& environment,
    std::string* problem, bool errorsToo) {
  if (argv.empty()) {
    *problem = "no program named";
    return nullptr;
  }
  int input[2], output[2];
  // Close-on-exec keeps the parent's ends out of the program; holding the write end of its own
  // input, it would never see that input end. The dup2 copies below do not inherit the flag.
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
    *problem = std::string("no pipes: ") + std::strerror(errno);
    return nullptr;
  }
  pid_t pid = fork();
  if (pid < 0) {
    *problem = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno);
    return nullptr;
  }
  if (pid == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    if (errorsToo) dup2(output[1], STDERR_FILENO);
    for (const auto& [name, value] : environment) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // No PATH search is made, so argv[0] must be a path. A failed exec shows only as exit status
    // 127 from Wait, not in `problem`.
    execv(args[0], args.data());
    _exit(127);
  }
  close(input[0]);
  // While the parent held this end, reading the output would never reach its end.
  close(output[1]);
  std::unique_ptr<RunningProgram> p(new RunningProgram);
  p->pid_ = pid;
  p->in_ = input[1];
  p->out_ = output[0];
  return p;
}

RunningProgram::~RunningProgram() {
  CloseInput();
  if (out_ >= 0) close(out_);
  if (pid_ > 0 && status_ == -1) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// False means a timeout, a poll error or the end of output; ended_ tells the end apart. An
// interrupted poll answers true, so callers try again.
bool RunningProgram::ReadMore(int timeoutMs) {
  if (ended_) return false;
  pollfd p{out_, POLLIN, 0};
  int n = poll(&p, 1, timeoutMs);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return false;
  char buffer[4096];
  ssize_t got = read(out_, buffer, sizeof buffer);
  if (got <= 0) {
    ended_ = true;
    if (!partial_.empty()) lines_.push_back(partial_);
    partial_.clear();
    return false;
  }
  partial_.append(buffer, static_cast<std::size_t>(got));
  // With "ab\ncd" gathered, "ab" becomes a line and "cd" waits for its newline.
  for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
    lines_.push_back(partial_.substr(0, end));
    partial_.erase(0, end + 1);
  }
  return true;
}

bool RunningProgram::WaitForLine(const std::string& line, int timeoutMs, std::size_t from) {
  double until = Now() + timeoutMs / 1000.0;
  std::size_t seen = from;
  for (;;) {
    for (; seen < lines_.size(); ++seen)
      if (lines_[seen] == line) return true;
    if (!ReadMore(MillisecondsLeft(until)) && (ended_ || Now() >= until)) {
      // ReadMore may have just added an unfinished last line at the end of output, so the new
      // lines are searched once more.
      for (; seen < lines_.size(); ++seen)
        if (lines_[seen] == line) return true;
      return false;
    }
  }
}

bool RunningProgram::WaitForLines(std::size_t count, int timeoutMs) {
  double until = Now() + timeoutMs / 1000.0;
  while (lines_.size() < count)
    if (!ReadMore(MillisecondsLeft(until)) && (ended_ || Now() >= until)) return lines_.size() >= count;
  return true;
}

void RunningProgram::CloseInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

void RunningProgram::Signal(int signal) {
  if (pid_ > 0 && status_ == -1) kill(pid_, signal);
}

int RunningProgram::Wait(int timeoutMs) {
  if (pid_ <= 0) return -1;
  // -2 marks a child reaped without an exit status; callers see it as -1.
  if (status_ != -1) return status_ == -2 ? -1 : status_;
  double until = Now() + timeoutMs / 1000.0;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (WIFSIGNALED(status)) endingSignal_ = WTERMSIG(status);
      if (status_ == -1) status_ = -2;  // ended by a signal: reaped, not to be killed again
      return status_ == -2 ? -1 : status_;
    }
    if (Now() >= until) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      status_ = -2;
      return -1;
    }
    // Keep reading, so that a program writing much never blocks on a full pipe.
    ReadMore(20);
  }
}

}  // namespace tirmex_test
