#pragma once

// The main window as the one window of its notes file: it listens on that
// file's socket (instance/) while the file is in use, following Open File
// and Close File, and answers later starts on the same file by coming to
// the front, and for --new-note by starting a new note.

#include "request.h"

#include <QObject>

class mainfrm;

namespace instance {
class WindowServer;
}

class WindowInstance : public QObject {
  Q_OBJECT

 public:
  explicit WindowInstance(mainfrm* window);

  // Brings the window (or the dialog it waits on) to the front, with the
  // desktop's permission or the time the later start brought.
  static void raise(mainfrm* window, const instance::Request& request);

 private:
  void followFileInUse();
  instance::Reply answer(const instance::Request& request);

  mainfrm* m_window;
  instance::WindowServer* m_server;
};
