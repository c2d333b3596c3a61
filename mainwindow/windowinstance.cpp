#include "windowinstance.h"

#include "mainfrm.h"
#include "notebook.h"
#include "userfolders.h"
#include "windowserver.h"
#include "x11activation.h"

#include <QApplication>
#include <QWindow>

WindowInstance::WindowInstance(mainfrm* window)
    : QObject(window), m_window(window),
      m_server(new instance::WindowServer([this](const instance::Request& request) { return answer(request); }, this)) {
  connect(window->notebook(), &Notebook::fileChanged, this, &WindowInstance::followFileInUse);
  followFileInUse();
}

void WindowInstance::followFileInUse() {
  const Notebook* notebook = m_window->notebook();
  if (!notebook->hasFile()) {
    m_server->stop();
    return;
  }
  // Another window may hold the file's name already (started at the same
  // moment, or the file opened in a second window from its open dialog):
  // that one answers for it.
  (void)m_server->serve(notebook->path());
}

void WindowInstance::raise(mainfrm* window, const instance::Request& request) {
  // Qt's Wayland client hands the token to the compositor as it activates
  // a window, and takes it from here.
  if (!request.activationToken.isEmpty())
    qputenv("XDG_ACTIVATION_TOKEN", request.activationToken.toUtf8());
  QWidget* front = QApplication::activeModalWidget();
  if (!front)
    front = window;
  if (window->isMinimized())
    window->showNormal();
  front->show();
  front->raise();
  front->activateWindow();
  x11activation::activate(front, request.x11Time);
}

instance::Reply WindowInstance::answer(const instance::Request& request) {
  using instance::Reply;
  const Notebook* notebook = m_window->notebook();
  if (!notebook->hasFile() || durable::notesFileKey(notebook->path()) != durable::notesFileKey(request.notesFile))
    return {Reply::Outcome::Elsewhere, QString()};
  raise(m_window, request);
  if (request.action == instance::Request::Action::NewNote) {
    // A dialog waits for an answer: what it is about comes first.
    if (QApplication::activeModalWidget())
      return {Reply::Outcome::Busy, QStringLiteral("the window of %1 waits for an answer in a dialog").arg(notebook->path())};
    m_window->addnew();
    // Shown before the reply, so that the new note is on the screen when
    // the later start ends.
    m_window->repaint();
  }
  return {Reply::Outcome::Done, QString()};
}
