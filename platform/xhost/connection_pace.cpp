#include "platform/xhost/connection_pace.hpp"

namespace xhost {

void ConnectionPace::Peek(PacedConnection& connection, std::int64_t now) {
  // The peek before had no FoundNothing: it found a message.
  if (peekOpen_) handled_ = true;
  peekOpen_ = true;
  if (now < nextLook_) {
    if (connection.WindowsDue()) connection.SendDue(false);
    return;
  }
  nextLook_ = now + kLookMilliseconds;
  bool pixels = now >= nextDraw_;
  if (pixels) nextDraw_ = now + kDrawMilliseconds;
  connection.SendDue(pixels);
  if (connection.EventsHeld() == 0 && !connection.Readable()) return;
  // What the events changed (an exposed window, a new place) is shown at once: input comes at a
  // person's pace, never at a run's.
  if (connection.ReadEvents() > 0) {
    connection.SendDue(true);
    nextDraw_ = now + kDrawMilliseconds;
  }
}

void ConnectionPace::FoundNothing(PacedConnection& connection, std::int64_t now) {
  peekOpen_ = false;
  if (!handled_) return;
  handled_ = false;
  connection.SendDue(true);
  nextDraw_ = now + kDrawMilliseconds;
}

void ConnectionPace::AllSent(std::int64_t now) {
  nextLook_ = now + kLookMilliseconds;
  nextDraw_ = now + kDrawMilliseconds;
  peekOpen_ = handled_ = false;
}

}  // namespace xhost
