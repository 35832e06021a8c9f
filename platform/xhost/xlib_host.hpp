#pragma once
// The Xlib host: the window stand-in's shown top-level windows appear as windows of an X display,
// one X window for each client area (the display's window manager, if any, draws the frames), and
// X's input and the window manager's requests come back as the stand-in's input and commands. The
// pixels stay the stand-in's own, so a window shows exactly what the headless host shows.
//
// The program chooses this host before anything runs; the display is opened only when the window
// layer opens its own (w32::Host::OpenDisplay with the "-display" name, else DISPLAY), so a session
// without windows never needs a server. X's own headers stay inside the host's sources: their
// macros would collide with the window layer's names.
namespace xhost {

// Chooses the Xlib host for the process; false while windows exist.
bool UseXlibHost();

}  // namespace xhost
