#pragma once

// What a later start asks of the window that shows its notes file, and what
// the window answers: one line of JSON each way.
//
//   {"action": "raise", "file": "/home/ann/notes.jtf", "token": "...", "x11-time": 4711}
//   {"outcome": "done"}

#include <QByteArray>
#include <QString>

#include <optional>

namespace instance {

struct Request {
  enum class Action {
    Raise,    // come to the front
    NewNote,  // come to the front and start a new note
  };
  Action action = Action::Raise;
  QString notesFile;
  // The desktop's permission for the window to take the focus, as the
  // launcher gave it to the later start ($XDG_ACTIVATION_TOKEN on Wayland);
  // empty where there is none.
  QString activationToken;
  // On X11, the server's time as the later start began: the window takes
  // the focus as of then (see mainwindow/x11activation.h). 0: none.
  quint32 x11Time = 0;
};

struct Reply {
  enum class Outcome {
    Done,
    Elsewhere,  // the window shows another file by now
    Busy,       // the window waits for an answer in a dialog, and has brought it to the front
  };
  Outcome outcome = Outcome::Done;
  QString message;
};

QByteArray encode(const Request& request);
QByteArray encode(const Reply& reply);
std::optional<Request> decodeRequest(const QByteArray& line);
std::optional<Reply> decodeReply(const QByteArray& line);

}  // namespace instance
