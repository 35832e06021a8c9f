/*
 * Handles the display's X events while the engine computes, and blocks the engine whenever the
 * user pauses or a part ends. PollRunDisplay makes one pass over queued events and PauseRunDisplay
 * opens the end-of-part hold; each sets a request flag and calls PollDisplayEvents. That pump
 * gives every event to OfferEvent, which tries the button, editor, table, colour and zoom handlers
 * before DispatchDisplayEvent routes the rest by window. Handlers steer the pump through flags in
 * the shared display state, such as leave, paused, endOfPartHold and countdownActive.
 * CreateRunWindows must come first, because both polls do nothing until runWindowsExist is set.
 */
#include "gui/app/run_display.hpp"

#include <algorithm>
#include <string>

#include "engine/frame/bridge.hpp"
#include "engine/frame/run_environment.hpp"
#include "gui/app/accept_dialog.hpp"
#include "gui/app/bar_panes.hpp"
#include "gui/app/colour_dialog.hpp"
#include "gui/app/curve_store.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/error_window.hpp"
#include "gui/app/hello_pane.hpp"
#include "gui/app/help_window.hpp"
#include "gui/app/parameter_set_pane.hpp"
#include "gui/app/part_countdown.hpp"
#include "gui/app/plot_feed.hpp"
#include "gui/app/plot_pane.hpp"
#include "gui/app/run_windows.hpp"
#include "gui/app/scales_dialog.hpp"
#include "gui/app/status_window.hpp"
#include "gui/app/sweep_window.hpp"
#include "gui/app/table_rows.hpp"
#include "gui/app/table_windows.hpp"
#include "gui/app/zoom_views.hpp"
#include "gui/display/bilingual.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/display/settings.hpp"
#include "gui/editor/editor_dialog.hpp"
#include "gui/editor/editor_window.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/list_box.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/utf8.hpp"

namespace tirmex {
namespace {

using namespace xl;

constexpr std::int32_t kCountdownEventMask = KeyPressMask | ExposureMask;
constexpr int kKeyboardMappingEvent = -30;
// The heading's text starts 7 pixels into its box and keeps 4 from the box's right edge.
constexpr int kHeadingMargin = 11;

constexpr Bilingual kPauseLines[3] = {
    {"PAUSE", "PAUSE"}, {"Strike a key or click", "Touchez une clé ou cliquez"}, {"the mouse to resume", "la souris pour continuer"}};
constexpr Bilingual kContinueLabel = {"Continue", "Continuer"};
constexpr Bilingual kStopLabel = {"Stop", "Arrêter"};

struct RunDisplayRecord {
  int pumping = 0;  // the pump runs: a poll from inside it only answers
  int closed = 0;   // the leave flag closed the windows
  CloseDownHook closeDown = nullptr;
  int stopButton = -1;
};
RunDisplayRecord gRun;

RealTimeDisplayState& D() { return RealTimeDisplay(); }

// The display was left (its leave flag closed the windows), or the session closed them down by
// another way: either way the engine's later calls find nothing to draw on.
bool Left() { return gRun.closed != 0 || IsGuiOpen() == 0; }

// Time spent waiting for the user is the session's idle time, not the run's.
void BookIdle(double start) {
  // Only a positive interval is added, so a wall clock set back during the wait cannot reduce the
  // idle total.
  const double elapsed = WallClockSeconds() - start;
  if (D().idleAccumulator != nullptr && elapsed > 0) *D().idleAccumulator += static_cast<float>(elapsed);
}

void CloseDisplay() {
  // Set before the hook runs, so that an engine call made from inside the close-down already finds
  // Left() true and returns.
  gRun.closed = 1;
  if (gRun.closeDown != nullptr) {
    gRun.closeDown();
    return;
  }
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  StopPartCountdown();
  if (d.mainWindow != 0) XUnmapWindow(c.display, d.mainWindow);
  FollowMainWindowMap(0);
  // The unmap requests are sent now, since the polls return early once Left() is true and may
  // never touch the connection again.
  if (c.display != 0) XFlush(c.display);
}

void SetStopLabel(const Bilingual& label) {
  if (gRun.stopButton < 0) return;
  ButtonSetLabel(gRun.stopButton, Text(label).c_str());
  DrawButtonLabel(gRun.stopButton);
  RedrawButton(gRun.stopButton);
}

// Every pending pointer motion of a window is dropped: it belongs to the pause just ended.
void DiscardMotion(Window w) {
  if (w == 0) return;
  XEvent e;
  // The check takes out one matching event at a time and does not block, so the loop ends when no
  // motion is left and other events keep their order.
  while (XCheckTypedWindowEvent(Connection().display, w, MotionNotify, &e) != 0) {
  }
}

// The order of the handlers is the rule here: the first one to return nonzero has consumed the
// event and the later ones never see it. DispatchDisplayEvent comes last because it treats an
// unclaimed key or click as a pause request.
void OfferEvent(XEvent& e) {
  // Whatever the event draws, the plot's next points draw in full.
  ForgetDrawnSteps();
  if (ButtonDispatchEvent(&e) != 0) return;
  // The editor stays usable while the display runs or is paused.
  if (EditorWindowEvent(&e) != 0) return;
  if (TableWindowEvent(&e) != 0) return;
  if (ColorDialogDispatchEvent(&e) != 0) return;
  if (ZoomDispatchEvent(&e) != 0) return;
  char text[32] = {};
  DispatchDisplayEvent(text, &e);
}

// The countdown's wait: one tick a second until an event comes or the thirty seconds are over.
// 1 when an event came.
int WaitOnCountdown() {
  for (;;) {
    // The tick is tested before the queue, so a countdown that expires wins over an event that
    // arrived during the same tick.
    if (TickPartCountdown() != 0) return 0;
    if (XEventsQueued(Connection().display, 0) != 0) return 1;
  }
}

// Settles, once per hold, whether it runs under a countdown. A due parameter step cancels both
// hold and countdown, an ACCEPT dialog still to be answered cancels only the countdown, and the
// countdown starts last, when neither has cleared its flag.
void StartOfHold() {
  RealTimeDisplayState& d = D();
  if (DisplayHeld() == 0) d.countdownActive = 1;
  d.sweepStepDue = 0;
  if (NextCurveParameterStep() != 0) {
    // With the hold dropped and no pass requested, the pump's loop is not entered, and
    // PauseRunDisplay returns at once with sweepStepDue 1.
    d.endOfPartHold = 0;
    d.countdownActive = 0;
    d.sweepStepDue = 1;
  }
  // The user changes the ACCEPT parameters inside the hold: no countdown may end it meanwhile.
  if (d.endOfPartHold != 0 && AcceptDialog().count > 0 && AcceptDialog().dialog != 0 && IsParameterSetChosen() == 0) {
    ShowAcceptDialog();
    d.countdownActive = 0;
  }
  if (d.countdownActive != 0) StartPartCountdown(d.continueMode);
}

// Ends the countdown but leaves endOfPartHold set, so a user who touches the display turns the
// timed hold into one without a time limit.
void EndCountdownOnHold() {
  RealTimeDisplayState& d = D();
  if (d.countdownActive != 0 && DisplayHeld() != 0) {
    StopPartCountdown();
    d.countdownActive = 0;
  }
}

// The end of the countdown ends the display, but never over edits the user has not saved: the
// editor asks first, and its Cancel holds the display instead.
void CountdownExpired() {
  RealTimeDisplayState& d = D();
  // The editor is asked only when no further part follows. With continueMode 1 the expiry just
  // sets leave, which ends this hold and keeps the windows open.
  if (d.continueMode == 0 && IsGuiOpen() != 0 && SaveEditsBeforeClose() == 0) {
    StopPartCountdown();
    d.countdownActive = 0;
    HoldDisplay(1);
    return;
  }
  d.leave = 1;
}

// The dialogs below the main window follow it when it is iconified and restored.
void ShowListDialogsWithMain(int shown) {
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  const Window dialogs[] = {ScalesDialog().dialog, AcceptDialog().dialog, d.parameterSetPane};
  const int up[] = {d.scalesDialogUp, d.acceptDialogUp, d.parameterSetPaneUp};
  for (std::size_t i = 0; i < std::size(dialogs); ++i) {
    // The "up" flags are read but not changed here, so a dialog unmapped with the main window is
    // still marked as up and comes back when that window is mapped again.
    if (dialogs[i] == 0 || up[i] == 0) continue;
    if (shown != 0)
      XMapRaised(c.display, dialogs[i]);
    else
      XUnmapWindow(c.display, dialogs[i]);
  }
}

// A requested pass, a hold or a pause makes this true even with an empty queue, and the pump then
// blocks in XNextEvent. This is how a pause during a run stops the engine: its poll does not
// return until the pause is lifted.
bool Busy() {
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  return d.leave == 0 && (d.onePassRequest != 0 || d.endOfPartHold != 0 || d.paused != 0 || XEventsQueued(c.display, 0) != 0);
}

// A heading line fitted to its box. The blanks between the line's parts close up first (to two),
// so that the third line keeps both the analysis title and the session's date; a line still too
// wide loses the end of its first part, the date staying whole, and only a line without such a
// short last part is cut at its end.
std::string FitHeadingLine(std::string line, int maxWidth, XFontStruct* font) {
  const auto width = [font](const std::string& s) { return XTextWidth(font, s.c_str(), static_cast<int>(s.size())); };
  // Trailing blanks go first, as they would count towards the width. A line of blanks only becomes
  // empty.
  const std::size_t used = line.find_last_not_of(' ');
  line.erase(used == std::string::npos ? 0 : used + 1);
  while (width(line) > maxWidth) {
    // The longest run of three blanks or more inside the line loses a blank.
    std::size_t best = std::string::npos, bestLength = 2;
    // With 10-pixel characters and 100 pixels of room, "ABCDEF", four blanks and "12" measure 120;
    // two rounds each take a blank and the line fits at 100. Leading blanks are left alone, and of
    // equally long runs the first one shrinks.
    for (std::size_t i = 0; i < line.size();) {
      const std::size_t end = std::min(line.find_first_not_of(' ', i), line.size());
      if (line[i] == ' ' && i > 0 && end - i > bestLength) {
        best = i;
        bestLength = end - i;
      }
      i = line[i] == ' ' ? end : i + 1;
    }
    if (best == std::string::npos) break;
    line.erase(best, 1);
  }
  if (width(line) <= maxWidth) return line;
  // Inner runs are at most two blanks by now, so this finds the start of the last one. With the
  // same font, "ABCDEFGHIJ  12" measures 140; its tail "12" needs 20, under half the room, so the
  // head is cut to "ABCDEF" and the line becomes "ABCDEF  12".
  const std::size_t gap = line.rfind("  ");
  const std::size_t tailStart = gap == std::string::npos ? std::string::npos : line.find_first_not_of(' ', gap);
  if (tailStart != std::string::npos && gap > 0 && width(line.substr(tailStart)) <= maxWidth / 2) {
    std::string head = line.substr(0, gap);
    const std::string tail = line.substr(gap);
    while (!head.empty() && width(head + tail) > maxWidth) head.pop_back();
    if (!head.empty()) return head + tail;
    // The head was used up without making room, so the last part alone goes on to the plain cut
    // below.
    line = line.substr(tailStart);
  }
  while (!line.empty() && width(line) > maxWidth) line.pop_back();
  return line;
}

void DrawHeadingBoxes(int W, int H, int hh) {
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  const int h = FontHeight(d.mainFont);
  Pixel black = 0, white = 0, red = 0, green = 0, blue = 0;
  GetDisplayColours(black, white, red, green, blue);
  // The boxes share their edges' arithmetic with DrawRunHeading. With a heading line height of 20
  // the first box runs from y 2 to 66 and the second starts at 68; a change to either offset must
  // be matched in the other and in the heading's room.
  DrawBevelBox(c.display, d.mainWindow, 3, 2, W - h - 15, 3 * hh + 4, white, black, -1);
  DrawBevelBox(c.display, d.mainWindow, 3, 3 * hh + 8, W - 4, H - h - 3 * hh - 25, white, black, -1);
  DrawBevelBox(c.display, d.mainWindow, W - h - 14, 2, h + 13, 2 * h + 20, white, black, -1);
}

void CreateFirstRunWindows() {
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  const ColourSlots& slots = DisplayColourSlots();
  d.mainGc = CreateForegroundGC(c.display, d.mainWindow, slots.pixels[1], slots.pixels[0]);
  if (d.headingFont != nullptr) XSetFont(c.display, d.mainGc, d.headingFont->fid);
  CreateColorDialog(c.display, c.screen, c.root, d.mainWindow, slots, DefaultColourSlots(), ColourAreaTable,
                    GetDisplayVisual(), c.colormap, d.mainFont);
  CreateRunWindowControls();
  int sweptValues = 0;
  d.sweepWindow = CreateSweepWindow(c.display, c.root, d.mainWindow, d.mainFont, c.colormap, d.black[0], d.black[0],
                                    d.grey80[0], sweptValues);
  PlotColours colours;
  colours.windowBackground = slots.pixels[0];
  colours.canvasBackground = slots.pixels[2];
  colours.grid = slots.pixels[3];
  colours.labelBackground = slots.pixels[0];
  // Curve i takes colour slot 4 + i, so the five curves use slots 4 to 8, after the window, canvas
  // and grid colours in slots 0, 2 and 3.
  for (int i = 0; i < kPlotCurves; ++i) colours.curves[static_cast<std::size_t>(i)] = slots.pixels[static_cast<std::size_t>(4 + i)];
  // The plot pane has to exist before the zoom windows, which take its id as an argument.
  d.plotPane = CreatePlotPane(c.display, d.mainWindow, d.mainFont, colours, 10, 10);
  d.zoomWindow = CreateZoomWindows(c.display, d.mainWindow, c.root, d.plotPane, d.mainFont, d.black[0], d.paleGreen,
                                   d.grey80[0], slots.pixels[0], c.colormap, slots.pixels[0], slots.pixels[2],
                                   slots.pixels[3]);
  CreateRunDialogs();
  d.countdownWindow = CreatePartCountdownWindow(c.display, d.mainWindow, d.mainFont, 10, 5, d.black[0], d.paleGreen,
                                                d.black[0], kCountdownEventMask);
  d.errorWindow = CreateErrorWindow(c.display, c.root, d.mainWindow, kErrorWindowMask);
  // The 10 by 10 size is provisional; DrawPauseWindow(0) measures the texts and sets size and
  // place before the window is first mapped.
  d.pauseWindow = CreateSimpleWindowEx(c.display, d.mainWindow, 0, 0, 10, 10, 0, d.grey80[0], d.grey80[0], ExposureMask,
                                       GetDisplayVisual());
  if (d.displayStarted != 0) {
    if (d.helloPane != 0) XUnmapWindow(c.display, d.helloPane);
    HideHelpWindow();
    // The nonzero second argument discards the events still queued from before the run. It must
    // stay ahead of the mapping below, or the first expose events of the new windows would be lost
    // and they would stay unpainted.
    XSync(c.display, 1);
  }
  XMapWindow(c.display, d.plotPane);
  MapRunWindowControls();
  if (sweptValues > 0) {
    XMapRaised(c.display, d.sweepWindow);
    // One pass handles the first events, so that the sweep window can be painted before the engine
    // starts computing.
    d.onePassRequest = 1;
    PollDisplayEvents();
  }
  XFlush(c.display);
}

// The display's windows, each with what its expose and its close request call (null: nothing). A
// window id is 0 until its window exists and never matches then.
struct DisplayWindowRoute {
  Window (*window)();
  void (*expose)();
  void (*closeRequest)();
};
const DisplayWindowRoute kDisplayWindowRoutes[] = {
    {[] { return D().mainWindow; }, RedrawMainWindow, MainWindowCloseRequest},
    {[] { return D().countdownWindow; },
     [] {
       if (D().countdownActive != 0) RedrawPartCountdown(D().continueMode);
     },
     nullptr},
    {[] { return D().plotPane; },
     [] {
       // The canvas is filled with its background colour first, since RedrawPlot draws on top of
       // it.
       FillPlotCanvas(DisplayColourSlots().pixels[2]);
       RedrawPlot();
     },
     nullptr},
    {GetZoomSelector, PlaceZoomSelector, nullptr},
    {GetErrorWindow, RedrawErrorWindow, nullptr},
    {GetDebugOutputWindow, DrawDebugLines, nullptr},
    {GetHelpWindow, [] { DrawHelpWindow(0); }, HelpWindowCloseRequest},
    {[] { return D().statusIconWindow; }, RedrawStatus, nullptr},
    {[] { return D().pauseWindow; }, [] { DrawPauseWindow(1); }, nullptr},
    {[] { return ScalesDialog().dialog; }, [] { RedrawListBox(ScalesDialog().listBox); }, ScalesDialogCloseRequest},
    {[] { return AcceptDialog().dialog; }, [] { RedrawListBox(AcceptDialog().listBox); }, AcceptCloseRequest},
    {[] { return D().parameterSetPane; }, RedrawParameterSetPane, ParameterSetCloseRequest},
    {[] { return D().controlPanel; }, RedrawControlPanel, nullptr},
    {[] { return D().confirmPane; }, RelayoutConfirmPane, nullptr},
    {[] { return D().tablesPane; }, RelayoutTableControlPane, nullptr},
    {[] { return D().sweepWindow; }, DrawSweepWindow, nullptr},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Engine-callable.

void CreateRunWindows() {
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  if (Left() || d.mainWindow == 0) return;
  // Flags left from the previous run are cleared, otherwise an old leave would make the next hold
  // end before it began.
  d.onePassRequest = d.leave = d.endOfPartHold = d.paused = d.sweepStepDue = 0;
  if (d.runWindowsExist != 0) {
    XClearWindow(c.display, d.mainWindow);
    LoadCurveLabels();
    ResetPlotForRun();
    XClearWindow(c.display, d.plotPane);
    RedrawPlot();
    DrawRunHeading();
    ResetScaleRows();
  } else {
    CreateFirstRunWindows();
  }
  // Set only after creation, so events handled by the pass inside CreateFirstRunWindows still find
  // it 0: RedrawMainWindow then skips the plot labels and heading, and a FocusIn is ignored.
  d.runWindowsExist = 1;
  FocusMainWindow();
}

int PollRunDisplay() {
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  // A handler called by the pump may end up here again. It then gets only the status, as a nested
  // pump would take events from the one already running.
  if (Left() || gRun.pumping != 0 || c.display == 0) return d.RunStatus;
  if (d.syncMode != 0) XSync(c.display, 0);
  // The queue is tested before the pass is requested, because a requested pass waits for at least
  // one event and would stall the computation on an empty queue.
  if (d.runWindowsExist != 0 && XEventsQueued(c.display, 0) != 0) {
    const double start = WallClockSeconds();
    d.onePassRequest = 1;
    PollDisplayEvents();
    if (d.leave != 0) CloseDisplay();
    BookIdle(start);
  }
  return d.RunStatus;
}

int PauseRunDisplay(int& sweepStepDue, int continueMode) {
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  sweepStepDue = 0;
  // A display that was left answers 1, the same as the leave flag, so the engine does not wait for
  // a user who has no window to answer in.
  if (Left() || d.runWindowsExist == 0 || c.display == 0) return Left() ? 1 : d.leave;
  if (gRun.pumping != 0) return d.leave;
  // Between parts the Stop button offers Continue. Its Stop label is put back only if the
  // preceding hold had changed it, which d.continueMode still records until it is overwritten
  // below.
  if (continueMode == 1) {
    SetStopLabel(kContinueLabel);
  } else if (d.continueMode == 1) {
    if (gRun.stopButton >= 0) ClearButtonFace(gRun.stopButton);
    SetStopLabel(kStopLabel);
    DisableTableButtons();
  }
  d.continueMode = continueMode;
  if (d.leave == 0) {
    const double start = WallClockSeconds();
    FinishPartRescale();
    d.endOfPartHold = 1;
    PollDisplayEvents();
    // Leaving closes the windows only after the last part. With continueMode 1 the same flag
    // merely ends the hold, and the windows stay for the next part.
    if (d.leave != 0 && continueMode == 0) CloseDisplay();
    BookIdle(start);
  }
  sweepStepDue = d.sweepStepDue;
  return d.leave;
}

void RestartPlot() {
  RealTimeDisplayState& d = D();
  if (Left() || d.runWindowsExist == 0) return;
  // A leave flag still set from the last hold would make PauseRunDisplay skip the next one.
  d.leave = 0;
  ResetPlotForRun();
  ClearPlotCanvas();
  RedrawPlot();
}

int IsRunDisplayClosed() { return Left() ? 1 : 0; }

// ---------------------------------------------------------------------------------------------
// The pump.

void PollDisplayEvents() {
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  if (gRun.pumping != 0 || c.display == 0) return;
  gRun.pumping = 1;
  // Runs with pumping already set, so a poll triggered by a dialog shown here returns without
  // starting a second pump.
  if (d.endOfPartHold != 0) StartOfHold();
  while (d.leave == 0 && (d.onePassRequest != 0 || d.endOfPartHold != 0)) {
    while (Busy()) {
      int more = 1;
      if (d.countdownActive != 0) {
        more = WaitOnCountdown();
        // more stays 0 after expiry, which skips the event loop below; XNextEvent would otherwise
        // block with nothing queued.
        if (more == 0) CountdownExpired();
      }
      while (more != 0) {
        XEvent e;
        XNextEvent(c.display, &e);
        OfferEvent(e);
        // The request is met by the first event, but the loop goes on until the queue is empty,
        // even if a handler has set leave meanwhile.
        d.onePassRequest = 0;
        more = XEventsQueued(c.display, 0) != 0 ? 1 : 0;
      }
      EndCountdownOnHold();
    }
    EndCountdownOnHold();
    // A pass with nothing left to handle ends here; a hold waits for the next event.
    if (d.endOfPartHold == 0) break;
  }
  gRun.pumping = 0;
}

void DispatchDisplayEvent(char*, XEvent* event) {
  RealTimeDisplayState& d = D();
  const Window w = event->xany.window;
  switch (event->type) {
    case Expose:
      // A nonzero count announces further expose events for the same window, so the redraw waits
      // for the last one and is done once.
      if (event->xexpose.count != 0) return;
      for (const DisplayWindowRoute& route : kDisplayWindowRoutes)
        if (route.expose != nullptr && w != 0 && w == route.window()) route.expose();
      return;
    case MapNotify:
      if (w == d.mainWindow) {
        ShowListDialogsWithMain(1);
        FollowMainWindowMap(1);
        SetIconified(0);
        // A focus request made while the window was not viewable is carried out now, since X
        // refuses the focus to an unmapped window.
        if (d.focusPending != 0) {
          FocusMainWindow();
          d.focusPending = 0;
        }
      }
      return;
    case UnmapNotify:
      // This stands before the window test, so an unmap event of another window holds the display
      // too.
      HoldDisplay(1);
      if (w == d.mainWindow) {
        ShowListDialogsWithMain(0);
        FollowMainWindowMap(0);
        SetIconified(1);
      }
      return;
    case ConfigureNotify:
      if (w != d.mainWindow) return;
      // Only a new size lays out the plot again and holds the display. A plain move just records
      // the position, and an event that changes neither returns before the dialogs are moved.
      if (event->xconfigure.width != d.mainWidth || event->xconfigure.height != d.mainHeight) {
        d.mainWidth = event->xconfigure.width;
        d.mainHeight = event->xconfigure.height;
        ResizePlotPane();
        HoldDisplay(1);
      } else if (event->xconfigure.x != d.mainX || event->xconfigure.y != d.mainY) {
        d.mainX = event->xconfigure.x;
        d.mainY = event->xconfigure.y;
      } else {
        return;
      }
      // The dialogs below the main window stay below it, as wide as it.
      ScalesDialogFollowsMain();
      AcceptDialogFollowsMain();
      return;
    case KeyPress: {
      HoldDisplay(1);
      char text[8] = {};
      KeySym keysym = 0;
      int status = 0;
      XLookupString(&event->xkey, text, static_cast<int>(sizeof text), &keysym, &status);
      // Keys that only modify others do not pause the display alone.
      if (!IsAltOrMetaKey(keysym)) TogglePauseDisplay();
      return;
    }
    case ButtonPress:
      HoldDisplay(1);
      TogglePauseDisplay();
      return;
    case FocusIn:
      if (w == d.mainWindow && d.runWindowsExist != 0) FocusMainWindow();
      return;
    case kKeyboardMappingEvent:
      // Without the refresh, XLookupString would go on translating keys by the old keyboard
      // layout.
      XRefreshKeyboardMapping(event);
      return;
    case ClientMessage:
      // The id is tested for 0 because the route of a window not yet created also returns 0 and
      // would match.
      if (w == 0 || IsDeleteWindowEvent(*event, w) == 0) return;
      for (const DisplayWindowRoute& route : kDisplayWindowRoutes)
        if (route.closeRequest != nullptr && w == route.window()) route.closeRequest();
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// Pause.

void TogglePauseDisplay() {
  RealTimeDisplayState& d = D();
  // During an end-of-part hold the pump is waiting already, so a key or click must not add a pause
  // that would outlast it.
  if (d.endOfPartHold != 0) return;
  const bool dialogHoldsPause = d.scalesDialogUp != 0 || d.indepVarDialogUp != 0 || d.xyFormatDialogUp != 0 ||
                                d.colourDialogOpen != 0 || d.outputWindowOpen != 0;
  // While one of these dialogs is open, a key or click leaves the pause as it is; the call below
  // then only brings the pause window into line with the flag.
  if (!dialogHoldsPause) d.paused = d.paused != 0 ? 0 : 1;
  ShowPauseWindow();
}

void SetPaused(int flag) {
  D().paused = flag;
  ShowPauseWindow();
}

void ShowPauseWindow() {
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  if (d.pauseWindow == 0) return;
  // Compares the wanted state with the mapped one, so repeated calls with an unchanged flag do
  // nothing.
  if (d.pauseMapped == 0 && d.paused != 0) {
    if (d.pauseLaidOut == 0) {
      DrawPauseWindow(0);
      d.pauseLaidOut = 1;
    }
    XMapRaised(c.display, d.pauseWindow);
    d.pauseMapped = 1;
  } else if (d.pauseMapped != 0 && d.paused == 0) {
    XUnmapWindow(c.display, d.pauseWindow);
    DiscardMotion(d.mainWindow);
    DiscardMotion(d.plotPane);
    d.pauseMapped = 0;
  }
}

// Mode 0 measures the texts and places the window without painting; other modes paint using the
// sizes stored by that call, so it must have run first.
void DrawPauseWindow(int mode) {
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  if (d.pauseWindow == 0 || d.mainFont == nullptr) return;
  std::string lines[3];
  for (int i = 0; i < 3; ++i) lines[i] = Text(kPauseLines[i]);
  if (mode == 0) {
    int widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, XTextWidth(d.mainFont, l.c_str(), static_cast<int>(l.size())));
    // With a widest line of 200 pixels, ascent 12 and descent 3, the window is 220 by 65 and its
    // baselines lie at 22, 37 and 52. In a main window 800 wide it is placed at x 290.
    d.pauseWidth = widest + 20;
    d.pauseLineHeight = d.mainFont->ascent + d.mainFont->descent;
    d.pauseHeight = 3 * d.pauseLineHeight + 20;
    int x = 0, y = 0, width = 0, height = 0;
    Window root = 0;
    int border = 0, depth = 0;
    XGetGeometry(c.display, d.mainWindow, &root, &x, &y, &width, &height, &border, &depth);
    XMoveResizeWindow(c.display, d.pauseWindow, (width - d.pauseWidth) / 2, 10, d.pauseWidth, d.pauseHeight);
    return;
  }
  const GC gc = CreateForegroundGC(c.display, d.pauseWindow, d.red, d.grey80[0]);
  DrawDoubleBevel(c.display, d.pauseWindow, gc, GetColorPixel("grey20"), GetColorPixel("grey90"), 1, 0, 0, d.pauseWidth,
                  d.pauseHeight);
  XSetFont(c.display, gc, d.mainFont->fid);
  XSetForeground(c.display, gc, d.red);
  for (int i = 0; i < 3; ++i) {
    const int w = XTextWidth(d.mainFont, lines[i].c_str(), static_cast<int>(lines[i].size()));
    XDrawString(c.display, d.pauseWindow, gc, (d.pauseWidth - w) / 2, 10 + d.mainFont->ascent + i * d.pauseLineHeight,
                lines[i].c_str(), static_cast<int>(lines[i].size()));
  }
  XFreeGC(c.display, gc);
}

// ---------------------------------------------------------------------------------------------
// The main window.

void RedrawMainWindow() {
  RealTimeDisplayState& d = D();
  if (d.mainWindow == 0) return;
  if (IsHelpShown() != 0) DrawHelpWindow(0);
  if (d.countdownActive != 0) DrawPartCountdown(d.countdownWindow, d.continueMode);
  RedrawControlPanel();
  RelayoutBarPanes();
  if (d.errorWindowUp != 0) RedrawErrorWindow();
  if (IsDebugOutputShown() != 0) DrawDebugLines();
  // Before the first run there is no plot pane or heading to draw, while the help, countdown and
  // bar panes above may already be showing.
  if (d.runWindowsExist == 0) return;
  DrawPlotLabels();
  DrawRunHeading();
}

void DrawRunHeading() {
  RealTimeDisplayState& d = D();
  DisplayConnection& dc = Connection();
  if (d.mainWindow == 0 || d.mainGc == 0 || d.headingFont == nullptr || d.mainFont == nullptr) return;
  Window root = 0;
  int x = 0, y = 0, W = 0, H = 0, border = 0, depth = 0;
  XGetGeometry(dc.display, d.mainWindow, &root, &x, &y, &W, &H, &border, &depth);
  const char* lines[3] = {};
  // The cap keeps the loop inside the three-element array whatever count is returned.
  const int count = std::min(GetRunHeading(lines), 3);
  const int hh = FontHeight(d.headingFont);
  const int c = HasLargeCaption() != 0 ? 1 : 0;
  for (int i = 0; i < count; ++i) {
    // Inside the heading box, which ends where the column of "C" and "O" begins.
    const int room = W - FontHeight(d.mainFont) - 15 - kHeadingMargin;
    // Converting to Latin-1 before measuring gives one byte per character, so cutting at the end
    // cannot split one. With a window 800 wide and a main font height of 15 the room is 759: text
    // starting at x 10 ends by 769, 4 pixels inside the box edge at 773.
    const std::string line =
        FitHeadingLine(platform::Latin1FromUtf8(lines[i] != nullptr ? lines[i] : ""), room, d.headingFont);
    XDrawImageString(dc.display, d.mainWindow, d.mainGc, 10, (i + 1) * hh + 1 - c, line.c_str(), static_cast<int>(line.size()));
  }
  DrawHeadingBoxes(W, H, hh);
}

int EndSessionCountdownOnClose() {
  RealTimeDisplayState& d = D();
  // All four conditions single out the last countdown; the test of leave keeps an expiry from
  // being run twice.
  if (d.countdownActive == 0 || d.endOfPartHold == 0 || d.continueMode != 0 || d.leave != 0) return 0;
  // If the user cancels the editor's question, this holds the display instead of leaving it, yet 1
  // is still returned because the close request has been dealt with.
  CountdownExpired();
  return 1;
}

void SetCloseDownHook(CloseDownHook hook) { gRun.closeDown = hook; }
void SetStopButton(int button) { gRun.stopButton = button; }

void ResetRunDisplay() {
  // This also drops the close-down hook and the Stop button's number, so both have to be set again
  // for the new session.
  gRun = RunDisplayRecord{};
  ResetPlotPane();
  ResetCurveStore();
  ResetZoomViews();
  ResetPartCountdown();
  ResetRunWindowControls();
  ResetStepLog();
  ResetSweepWindow();
}

}  // namespace tirmex
