#pragma once

#include "error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Typing that is not stored in a notes file yet: a draft of the note being
// added or edited, kept outside the notes file in the user's state folder
// ($XDG_STATE_HOME/jotterly/drafts, else ~/.local/state/...), one small file
// for each notes file, mode 0600. A draft file holds at most two drafts: the
// typing in progress, written a moment after the user stops typing, and the
// last typing that was dropped, the one Restore Unsaved Note brings back.
struct Draft {
  enum class Mode { Adding, Editing };

  Mode mode = Mode::Adding;
  int position = 0;     // editing: the record that was edited
  QByteArray expected;  // editing: that record's listed fields as they were
  QDateTime saved;
  QString title;
  QString text;

  bool operator==(const Draft&) const = default;
};

class DraftStore {
 public:
  // The folder the drafts are kept in.
  static QString folder();
  // The draft file of a notes file.
  static QString fileFor(const QString& notesFile);

  // Keeps the typing in progress; the last dropped typing stays.
  [[nodiscard]] static durable::Status keepTyping(const QString& notesFile, const Draft& draft);
  // The typing was dropped: it becomes the draft to restore, replacing the
  // one before it.
  [[nodiscard]] static durable::Status dropTyping(const QString& notesFile, const Draft& draft);
  // The typing in progress was stored in the notes file; with alsoDropped
  // the dropped draft was what was stored.
  static void stored(const QString& notesFile, bool alsoDropped);
  // Typing in progress left by a run that ended without dropping it (a
  // crash, a kill, a power cut) is the draft to restore now.
  static void adoptLeftover(const QString& notesFile);

  // The draft Restore Unsaved Note brings back.
  static std::optional<Draft> dropped(const QString& notesFile);
};
