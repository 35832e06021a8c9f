// The pace at which a peek talks to the X server, against a counting fake of the connection: a run
// that peeks at every step looks at the connection once per look interval, reads it only when
// something has come, and sends its pixels once per draw interval; what the program drew for a
// message goes out once it is handled; a window shown or hidden goes out at the next peek; a wait
// starts both intervals again.
#include "platform/xhost/connection_pace.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using xhost::ConnectionPace;

class CountingConnection final : public xhost::PacedConnection {
 public:
  int EventsHeld() override {
    ++heldAsked;
    return held;
  }
  bool Readable() override {
    ++readableAsked;
    return readable;
  }
  int ReadEvents() override {
    ++reads;
    const int n = held + (readable ? coming : 0);
    held = 0;
    readable = false;
    return n;
  }
  bool WindowsDue() override { return !windows.empty(); }
  void SendDue(bool pixels) override {
    ++(pixels ? pixelSends : plainSends);
    sent.insert(sent.end(), windows.begin(), windows.end());
    windows.clear();
  }

  // What the connection has: events already read by the library, and whether the socket has more.
  int held = 0;
  bool readable = false;
  int coming = 1;
  // The window changes the program made since the last send, and those sent, in their order.
  std::vector<std::string> windows, sent;
  int heldAsked = 0, readableAsked = 0, reads = 0, pixelSends = 0, plainSends = 0;
};

constexpr std::int64_t kLook = ConnectionPace::kLookMilliseconds;
constexpr std::int64_t kDraw = ConnectionPace::kDrawMilliseconds;

TEST(ConnectionPace, PeeksWithinOneLookIntervalLeaveTheConnectionAlone) {
  ConnectionPace pace;
  CountingConnection c;
  const std::int64_t t0 = 1000;
  for (int i = 0; i < 10000; ++i) pace.Peek(c, t0);
  // The first peek looks: the work due goes out with the pixels, and the socket is asked once.
  EXPECT_EQ(c.pixelSends, 1);
  EXPECT_EQ(c.plainSends, 0);
  EXPECT_EQ(c.readableAsked, 1);
  EXPECT_EQ(c.reads, 0);
  for (int i = 0; i < 1000; ++i) pace.Peek(c, t0 + kLook - 1);
  EXPECT_EQ(c.readableAsked, 1);
  pace.Peek(c, t0 + kLook);
  EXPECT_EQ(c.readableAsked, 2);
  EXPECT_EQ(c.reads, 0);
}

TEST(ConnectionPace, TheConnectionIsReadOnlyWhenSomethingHasCome) {
  ConnectionPace pace;
  CountingConnection c;
  std::int64_t t = 0;
  // A step every 10 microseconds for 100 ms of the clock; input comes twice.
  int looks = 0;
  for (int step = 0; step < 10000; ++step) {
    if (step % 100 == 0) t += 1;
    if (step == 2500) c.readable = true;
    if (step == 7000) c.held = 2;  // read already, by a call that waited for a reply
    const int before = c.readableAsked + c.heldAsked;
    pace.Peek(c, t);
    if (c.readableAsked + c.heldAsked != before) ++looks;
  }
  EXPECT_EQ(looks, 100 / kLook);
  // Two reads, one for each arrival, each at the first look after it.
  EXPECT_EQ(c.reads, 2);
  EXPECT_FALSE(c.readable);
  EXPECT_EQ(c.held, 0);
}

TEST(ConnectionPace, PixelsGoOutOncePerDrawIntervalAndAtOnceAfterInput) {
  ConnectionPace pace;
  CountingConnection c;
  // A peek every millisecond for 200 ms: a look every kLook, pixels every kDraw.
  for (std::int64_t t = 0; t < 200; ++t) pace.Peek(c, t);
  EXPECT_EQ(c.pixelSends, 200 / kDraw);
  EXPECT_EQ(c.plainSends, 200 / kLook - 200 / kDraw);
  // Input read: what it changed goes out at once, and the draw interval starts again from there.
  pace.Peek(c, 200);
  c.readable = true;
  const int pixelsBefore = c.pixelSends;
  pace.Peek(c, 205);
  EXPECT_EQ(c.reads, 1);
  EXPECT_EQ(c.pixelSends, pixelsBefore + 1);
  for (std::int64_t t = 206; t < 205 + kDraw; ++t) pace.Peek(c, t);
  EXPECT_EQ(c.pixelSends, pixelsBefore + 1);
  pace.Peek(c, 205 + kDraw);
  EXPECT_EQ(c.pixelSends, pixelsBefore + 2);
}

TEST(ConnectionPace, WhatTheProgramDrewForAMessageGoesOutOnceItIsHandled) {
  ConnectionPace pace;
  CountingConnection c;
  // A run: every peek finds the queue empty.
  for (int i = 0; i < 100; ++i) {
    pace.Peek(c, 100);
    pace.FoundNothing(c, 100);
  }
  EXPECT_EQ(c.pixelSends, 1);
  // A peek finds a message; the next peek, after the program handled it, finds nothing: what it drew
  // goes out then, within the intervals.
  pace.Peek(c, 101);
  pace.Peek(c, 102);
  EXPECT_EQ(c.pixelSends, 1);
  pace.FoundNothing(c, 102);
  EXPECT_EQ(c.pixelSends, 2);
  // Then the peeks go on at the pace again.
  for (std::int64_t t = 103; t < 102 + kDraw; ++t) {
    pace.Peek(c, t);
    pace.FoundNothing(c, t);
  }
  EXPECT_EQ(c.pixelSends, 2);
}

// A short run between two looks at the connection: the program takes a dialog down when the run
// starts and shows it again at its end. The host sends a window as it stands when it sends, so a
// change left for the next look would never reach the server (the dialog would seem never to go).
// Each goes at the next peek; the pixels and the reads keep their intervals.
TEST(ConnectionPace, AWindowShownOrHiddenGoesOutAtTheNextPeek) {
  ConnectionPace pace;
  CountingConnection c;
  pace.AllSent(0);
  c.windows = {"hide dialog"};
  pace.Peek(c, 1);
  pace.FoundNothing(c, 1);
  EXPECT_EQ(c.sent, (std::vector<std::string>{"hide dialog"}));
  for (std::int64_t t = 2; t < kLook - 1; ++t) {
    pace.Peek(c, t);
    pace.FoundNothing(c, t);
  }
  c.windows = {"show dialog"};
  pace.Peek(c, kLook - 1);
  EXPECT_EQ(c.sent, (std::vector<std::string>{"hide dialog", "show dialog"}));
  EXPECT_EQ(c.pixelSends, 0);
  EXPECT_EQ(c.plainSends, 2);
  EXPECT_EQ(c.readableAsked + c.heldAsked, 0);
}

TEST(ConnectionPace, AfterAWaitBothIntervalsStartAgain) {
  ConnectionPace pace;
  CountingConnection c;
  pace.Peek(c, 0);
  pace.AllSent(100);
  for (std::int64_t t = 100; t < 100 + kLook; ++t) pace.Peek(c, t);
  EXPECT_EQ(c.readableAsked, 1);
  pace.Peek(c, 100 + kLook);
  EXPECT_EQ(c.readableAsked, 2);
  EXPECT_EQ(c.pixelSends, 1);
  EXPECT_EQ(c.plainSends, 1);
  pace.Peek(c, 100 + kDraw);
  EXPECT_EQ(c.pixelSends, 2);
}

}  // namespace
