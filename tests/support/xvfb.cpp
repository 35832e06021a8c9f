#include "support/xvfb.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace tirmex_test {
namespace {

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Waits up to `seconds` for the child to end; true when it did.
bool Reaped(pid_t pid, double seconds) {
  double until = Now() + seconds;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (Now() >= until) return false;
    usleep(10000);
  }
}

void End(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (Reaped(pid, 5.0)) return;
  kill(pid, SIGKILL);
  Reaped(pid, 5.0);
}

}  // namespace

std::string XvfbProgram() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/Xvfb";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

bool XvfbRequired() {
  const char* v = std::getenv("TIRMEX_REQUIRE_XVFB");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

std::unique_ptr<XvfbServer> XvfbServer::Start(std::string* problem, const std::string& screen) {
  std::string program = XvfbProgram();
  if (program.empty()) {
    *problem = "the Xvfb program is not installed (Debian package xvfb)";
    return nullptr;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *problem = std::string("no pipe for Xvfb: ") + std::strerror(errno);
    return nullptr;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    *problem = std::string("cannot start Xvfb: ") + std::strerror(errno);
    return nullptr;
  }
  if (pid == 0) {
    // The server goes with the test process, even one that crashed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    int report = dup(fds[1]);  // without close-on-exec, for Xvfb to write its display into
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
    }
    std::string fd = std::to_string(report);
    // No reset when the last client leaves: a program started as the one before it ends would
    // connect while the server starts over, and its connection can then be left unanswered.
    execl(program.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
          "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  double until = Now() + 20.0;
  bool ended = false;
  while (number.find('\n') == std::string::npos && !ended) {
    int left = static_cast<int>((until - Now()) * 1000.0);
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    int n = poll(&p, 1, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    char buffer[32];
    ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) {
      ended = true;
    } else {
      number.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(fds[0]);
  std::size_t end = number.find('\n');
  if (end == std::string::npos || end == 0) {
    End(pid);
    *problem = ended ? "Xvfb ended before it reported its display" : "Xvfb did not report its display within 20 s";
    return nullptr;
  }
  return std::unique_ptr<XvfbServer>(new XvfbServer(pid, ":" + number.substr(0, end)));
}

XvfbServer::~XvfbServer() { End(pid_); }

void XvfbTest::SetUp() {
  std::string problem;
  server_ = XvfbServer::Start(&problem, Screen());
  if (server_ != nullptr) return;
  if (XvfbRequired() || !XvfbProgram().empty()) {
    // Under TIRMEX_REQUIRE_XVFB a missing Xvfb fails; an Xvfb that will not start always does.
    FAIL() << problem;
  }
  GTEST_SKIP() << problem << ": the X tests are skipped";
}

}  // namespace tirmex_test
