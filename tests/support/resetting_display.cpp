/*
 * Listens on a free local display number, drops a set number of early connections and relays the
 * later ones to another local display. Start binds and listens before the object exists, so a
 * client can connect as soon as it returns. The constructor then hands the listener to one thread
 * running Serve, which alone handles the connections' descriptors and raises the atomic counters
 * that other threads may read. The destructor wakes that thread through a pipe and joins it before
 * closing what it polls.
 */
#include "support/resetting_display.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace tirmex_test {
namespace {

// The abstract socket of display number `number`, where X clients look first.
socklen_t DisplayAddress(const std::string& number, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  std::string path = "/tmp/.X11-unix/X" + number;
  // The zero byte left at sun_path[0] is what makes the name abstract, so the text starts one byte
  // later.
  std::memcpy(address->sun_path + 1, path.data(), path.size());
  // An abstract name is bounded by this length, not by a terminator: "4200" gives 20 characters
  // plus the leading zero, and one byte more would be a different name.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
}

// A connection to the local display ":M" or ":M.S"; -1 when it cannot be made.
int ConnectTo(const std::string& display) {
  std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return -1;
  std::string number = display.substr(colon + 1);
  // ":1.0" and ":1" both give "1", since without a dot the whole rest is kept.
  number = number.substr(0, number.find('.'));
  sockaddr_un address;
  socklen_t length = DisplayAddress(number, &address);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
  close(fd);
  return -1;
}

// Loops because one write may take only part of the data; false means the receiving end is gone.
bool WriteAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, static_cast<std::size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace

std::unique_ptr<ResettingDisplay> ResettingDisplay::Start(const std::string& target, int closing,
                                                          std::string* problem) {
  // Far above the numbers Xvfb picks for itself.
  for (int n = 4200; n < 5000; ++n) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    sockaddr_un address;
    socklen_t length = DisplayAddress(std::to_string(n), &address);
    // A number already in use fails here, and the next one is tried with a fresh socket.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 16) == 0)
      return std::unique_ptr<ResettingDisplay>(new ResettingDisplay(fd, ":" + std::to_string(n), target, closing));
    close(fd);
  }
  *problem = "no free display number for the resetting display";
  return nullptr;
}

ResettingDisplay::ResettingDisplay(int listener, std::string display, std::string target, int closing)
    : listener_(listener), display_(std::move(display)), target_(std::move(target)), closing_(closing) {
  if (pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
  // Started last, as Serve reads the other members at once.
  thread_ = std::thread([this] { Serve(); });
}

ResettingDisplay::~ResettingDisplay() {
  char one = 1;
  if (stop_[1] >= 0) (void)!write(stop_[1], &one, 1);
  thread_.join();
  close(listener_);
  if (stop_[0] >= 0) close(stop_[0]);
  if (stop_[1] >= 0) close(stop_[1]);
}

void ResettingDisplay::Serve() {
  struct Relay {
    int client;
    int server;
  };
  std::vector<Relay> relays;
  int taken = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    // Rebuilt every round: after the two fixed slots, relay i has its client at 2 + 2i and its
    // server at 3 + 2i, so relay 1 uses 4 and 5.
    std::vector<pollfd> fds = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const Relay& r : relays) {
      fds.push_back({r.client, POLLIN, 0});
      fds.push_back({r.server, POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) break;
    std::size_t polled = relays.size();  // a connection taken now is polled from the next round on
    if (fds[1].revents & POLLIN) {
      int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0 && taken < closing_) {
        ++taken;
        // Closed with its setup unread, as a resetting server leaves it: the client reads a reset.
        pollfd setup{client, POLLIN, 0};
        // Waits at most five seconds, and the relays stand still meanwhile. A silent client is
        // closed too and uses up one of `closing_`, but is not counted here.
        if (poll(&setup, 1, 5000) > 0) ++setupsClosed_;
        close(client);
      } else if (client >= 0) {
        int server = ConnectTo(target_);
        if (server < 0) {
          close(client);
        } else {
          relays.push_back({client, server});
          ++relayed_;
        }
      }
    }
    // Each end's bytes go to the other; an end that closes closes the pair.
    std::vector<Relay> open;
    for (std::size_t i = 0; i < relays.size(); ++i) {
      const Relay& r = relays[i];
      bool alive = true;
      // A pair added this round has no slots in `fds`, so indexing them would run past its end.
      if (i >= polled) {
        open.push_back(r);
        continue;
      }
      for (int side = 0; side < 2 && alive; ++side) {
        const pollfd& p = fds[2 + 2 * i + side];
        // Hang-ups and errors count as well as data: the read below then returns no bytes and ends
        // the pair.
        if (p.revents == 0) continue;
        int from = side == 0 ? r.client : r.server;
        int to = side == 0 ? r.server : r.client;
        ssize_t n = read(from, buffer.data(), buffer.size());
        alive = n > 0 && WriteAll(to, buffer.data(), n);
      }
      if (alive) {
        open.push_back(r);
      } else {
        close(r.client);
        close(r.server);
      }
    }
    relays = open;
  }
  for (const Relay& r : relays) {
    close(r.client);
    close(r.server);
  }
}

}  // namespace tirmex_test
