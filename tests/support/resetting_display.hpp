#pragma once
// A display standing in front of a real one, whose server closes the first connections before it
// answers their setup, as an X server does with the connections that reach it while it resets
// after its last client left (Xvfb's default). Every later connection is relayed to the real
// display. It listens on a free local display ":N" of its own, in this process, until the guard goes.
//
//   auto front = ResettingDisplay::Start(Display(), 1, &problem);   // the first connection is closed
//   host->OpenDisplay(front->Display(), &failure);
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace tirmex_test {

class ResettingDisplay {
 public:
  // Closes the first `closing` connections once their setup has come; relays the others to
  // `target` (":M", a local display). nullptr with the reason in `problem` when no display number
  // is free.
  static std::unique_ptr<ResettingDisplay> Start(const std::string& target, int closing, std::string* problem);
  ~ResettingDisplay();
  ResettingDisplay(const ResettingDisplay&) = delete;
  ResettingDisplay& operator=(const ResettingDisplay&) = delete;

  // ":N", for DISPLAY or -display.
  const std::string& Display() const { return display_; }
  // The connections closed during their setup so far.
  int SetupsClosed() const { return setupsClosed_.load(); }
  // The connections relayed to the real display so far.
  int Relayed() const { return relayed_.load(); }

 private:
  ResettingDisplay(int listener, std::string display, std::string target, int closing);
  void Serve();

  int listener_;
  int stop_[2] = {-1, -1};
  std::string display_;
  std::string target_;
  int closing_;
  std::atomic<int> setupsClosed_{0};
  std::atomic<int> relayed_{0};
  std::thread thread_;
};

}  // namespace tirmex_test
