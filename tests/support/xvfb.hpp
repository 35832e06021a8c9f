#pragma once
// The Xvfb harness of the X tests: a guard that starts a private X server, `Xvfb -displayfd <fd>
// -screen 0 1024x768x24 -nolisten tcp` (Xvfb picks a free display and reports it once it accepts
// clients), gives its DISPLAY, and ends that server by its own pid when the guard goes, also when
// the test fails. No window manager runs on it.
//
// Without the Xvfb program the X tests skip, naming it, so a developer's machine without it still
// passes; with TIRMEX_REQUIRE_XVFB=1 (as scripts/test sets it for CI) they fail instead.
//
//   class MyXTest : public tirmex_test::XvfbTest {};
//   TEST_F(MyXTest, ...) { ... Display() ... }
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/types.h>

namespace tirmex_test {

class XvfbServer {
 public:
  // Starts a server with one screen of `screen` ("WIDTHxHEIGHTxDEPTH"); nullptr with the reason in
  // `problem` when Xvfb is missing or did not come up within 20 seconds.
  static std::unique_ptr<XvfbServer> Start(std::string* problem, const std::string& screen = "1024x768x24");
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", for DISPLAY or -display.
  const std::string& Display() const { return display_; }
  pid_t Pid() const { return pid_; }

 private:
  XvfbServer(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  pid_t pid_;
  std::string display_;
};

// Where the Xvfb program is (empty when it is not on PATH).
std::string XvfbProgram();
// TIRMEX_REQUIRE_XVFB=1: a missing Xvfb fails the X tests instead of skipping them.
bool XvfbRequired();

// A test with its own Xvfb, started before the test body and ended after it. A missing Xvfb skips
// the test (or fails it under TIRMEX_REQUIRE_XVFB=1).
class XvfbTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override { server_.reset(); }
  // The screen the server gets; a test class may override it.
  virtual std::string Screen() const { return "1024x768x24"; }
  const std::string& Display() const { return server_->Display(); }
  XvfbServer& Server() { return *server_; }

 private:
  std::unique_ptr<XvfbServer> server_;
};

}  // namespace tirmex_test
