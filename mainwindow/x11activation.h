#pragma once

// Bringing a window to the front on X11 for another process of the program.
//
// The X server takes a focus change only with a time no older than the
// last one; Qt gives its windows the time of the last event it saw, which
// for a window brought forward by a later start (and not by the user in it)
// is older than the focus the user gave another window since: the server
// and window managers ignore it. So the later start, which the user has
// just started, takes the server's time now and sends it along, and the
// window is activated with that time, over a connection to the server of
// its own (Qt's connection is read by Qt's own thread).

#include <QtGlobal>

class QWidget;

namespace x11activation {

// Whether the program runs on X11.
bool onX11();

// The X server's time now, as a property change is stamped with it; 0 where
// there is no X server.
quint32 serverTime();

// Raises window and gives it the focus as of time (0: the server's now):
// through the window manager where one runs (_NET_ACTIVE_WINDOW), else
// directly.
void activate(const QWidget* window, quint32 time);

}  // namespace x11activation
