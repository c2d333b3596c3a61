#pragma once

// Shared by the drafts' tests: a state folder of the test's own, notes files
// to type for, and folders that refuse writes for real (read-only, full).

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <utility>

namespace fixture {

// Gives the test process a mount namespace of its own where it may mount
// (root, as in CI), so that the file systems a test mounts are gone when it
// ends, however it ends. Call first thing in main(), before any thread
// starts. Returns whether mounting is possible.
bool usePrivateMounts();
bool canMount();

// A scratch folder with XDG_STATE_HOME in it; the environment is put back
// on destruction.
class StateHome {
 public:
  StateHome();
  ~StateHome();
  StateHome(const StateHome&) = delete;
  StateHome& operator=(const StateHome&) = delete;

  bool isValid() const { return m_dir.isValid(); }
  QString path(const QString& name) const { return m_dir.filePath(name); }
  QString state() const { return path(QStringLiteral("state")); }
  // Where the drafts of a notes file go.
  QString draftsOf(const QString& notesFile) const;

 private:
  QTemporaryDir m_dir;
  std::optional<QByteArray> m_saved[2];
};

// The names in a folder matching a wildcard pattern, sorted.
QStringList namesIn(const QString& folder, const QString& pattern = QStringLiteral("*"));

QByteArray readAll(const QString& path);
bool writeAll(const QString& path, const QByteArray& bytes);

// A notes file of one note per title, each text the title in lower case.
bool writeNotes(const QString& path, const QStringList& titles);

// Why a folder refuses writes: read-only, full, or there is a file where
// the folder should be. Each undo() makes it writable again where it can.
class Refusal {
 public:
  enum class Kind { ReadOnly, Full, NamesAFile };
  // Makes folder (made if missing) refuse writes; empty when it could not.
  // The errno the refusal gives is expected().
  static std::optional<Refusal> make(Kind kind, const QString& folder);
  Refusal(Refusal&& other) noexcept;
  ~Refusal();

  int expected() const { return m_errno; }
  void undo();

 private:
  Refusal(Kind kind, QString folder, int error) : m_kind(kind), m_folder(std::move(folder)), m_errno(error) {}
  Kind m_kind;
  QString m_folder;
  int m_errno;
  bool m_mounted = false;
  bool m_done = false;
};

// A column "kind" with a row for each kind of refusal.
void addRefusalRows();

}  // namespace fixture

Q_DECLARE_METATYPE(fixture::Refusal::Kind)
