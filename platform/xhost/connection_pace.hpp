#pragma once
// How often the Xlib host talks to the X server while the program only peeks at its queue. A run
// peeks at every step (its stop polls and the live plot's feed), many thousand times a second, and a
// read of the connection that finds nothing costs more than the step itself. So a peek looks at the
// connection at most once per look interval by the clock, and reads it only when something has come;
// the pixels the program changed go out at most once per draw interval, a pace the eye cannot tell
// from every step. A click or a key is taken within one look interval. Once the program has handled
// what came (a peek finds its queue empty after one that found a message), what it drew goes out at
// once; so does everything before a wait (the program has nothing to do until input comes). A window
// made, shown, hidden, placed or raised goes out at the next peek: such changes are few, and each one
// must reach the server, in its order, even when the next undoes it (a dialog taken down for a short
// run and shown again at its end).
#include <cstdint>

namespace xhost {

// The connection as the pace uses it: the Xlib host's own, a counting fake in tests.
class PacedConnection {
 public:
  virtual ~PacedConnection() = default;
  // Events the library has already read and not handed over (no input or output).
  virtual int EventsHeld() = 0;
  // Whether the connection has something to read now; never waits.
  virtual bool Readable() = 0;
  // Reads what has come and hands every event over; the number handed over.
  virtual int ReadEvents() = 0;
  // Whether windows wait to be sent (made, shown, hidden, placed, retitled, restacked).
  virtual bool WindowsDue() = 0;
  // Sends the work due (windows, their properties, stacking and focus) and, with `pixels`, the
  // pixels changed since they last went; then flushes the requests.
  virtual void SendDue(bool pixels) = 0;
};

class ConnectionPace {
 public:
  static constexpr std::int64_t kLookMilliseconds = 5;
  static constexpr std::int64_t kDrawMilliseconds = 40;

  // A peek at the program's queue at `now` (milliseconds of the host's clock); one that finds the
  // queue empty is followed by FoundNothing.
  void Peek(PacedConnection& connection, std::int64_t now);
  void FoundNothing(PacedConnection& connection, std::int64_t now);
  // Everything went out and everything come was read at `now` (a wait, a sleep): both intervals
  // start again from there.
  void AllSent(std::int64_t now);

 private:
  std::int64_t nextLook_ = INT64_MIN;
  std::int64_t nextDraw_ = INT64_MIN;
  bool peekOpen_ = false;  // a peek whose result is not known yet
  bool handled_ = false;   // a peek found a message since the queue was last found empty
};

}  // namespace xhost
