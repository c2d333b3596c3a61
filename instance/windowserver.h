#pragma once

// The window's side: listens on its notes file's socket (instancesocket.h)
// and hands each request of a later start to the window, whose reply goes
// back.

#include "request.h"

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace instance {

class WindowServer : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<Reply(const Request&)>;

  explicit WindowServer(Handler handler, QObject* parent = nullptr);
  ~WindowServer() override;

  // Listens for notesFile from now on, in place of the file before. False
  // where another window of this user holds that file's name: it answers for
  // it, and this one does not listen.
  bool serve(const QString& notesFile);
  // Listens for no file.
  void stop();

  const QString& notesFile() const { return m_notesFile; }
  bool serving() const { return m_server != nullptr; }

 private:
  void answer(QLocalSocket* connection);

  Handler m_handler;
  QString m_notesFile;
  QLocalServer* m_server = nullptr;
  int m_lock = -1;  // held while the name is this window's
};

}  // namespace instance
