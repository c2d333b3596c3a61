#include "draftstore.h"

#include "replacementfile.h"
#include "userfolders.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using durable::Error;
using durable::Status;

namespace {

const QString kOperation = QStringLiteral("keep the unsaved note in");
constexpr quint32 kMagic = 0x4A54'4446;  // "JTDF"
constexpr quint16 kVersion = 1;

struct Drafts {
  std::optional<Draft> typing;
  std::optional<Draft> dropped;
};

QDataStream& operator<<(QDataStream& out, const Draft& draft) {
  return out << static_cast<quint8>(draft.mode) << static_cast<qint32>(draft.position) << draft.expected
             << draft.saved << draft.title << draft.text;
}

QDataStream& operator>>(QDataStream& in, Draft& draft) {
  quint8 mode = 0;
  qint32 position = 0;
  in >> mode >> position >> draft.expected >> draft.saved >> draft.title >> draft.text;
  draft.mode = mode == static_cast<quint8>(Draft::Mode::Editing) ? Draft::Mode::Editing : Draft::Mode::Adding;
  draft.position = position;
  return in;
}

void write(QDataStream& out, const std::optional<Draft>& draft) {
  out << draft.has_value();
  if (draft)
    out << *draft;
}

std::optional<Draft> read(QDataStream& in) {
  bool present = false;
  in >> present;
  if (!present)
    return std::nullopt;
  Draft draft;
  in >> draft;
  return draft;
}

// A draft file that cannot be read holds nothing to restore; it is never a
// reason to stop the user.
Drafts load(const QString& notesFile) {
  QFile file(DraftStore::fileFor(notesFile));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QDataStream in(&file);
  in.setVersion(QDataStream::Qt_6_4);
  quint32 magic = 0;
  quint16 version = 0;
  QString forFile;
  in >> magic >> version >> forFile;
  if (magic != kMagic || version != kVersion || forFile != QFileInfo(notesFile).absoluteFilePath())
    return {};
  Drafts drafts;
  drafts.typing = read(in);
  drafts.dropped = read(in);
  if (in.status() != QDataStream::Ok)
    return {};
  return drafts;
}

Status save(const QString& notesFile, const Drafts& drafts) {
  const QString target = DraftStore::fileFor(notesFile);
  if (target.isEmpty())
    return Error{kOperation, notesFile, QStringLiteral("there is no home folder to keep it in")};
  if (!drafts.typing && !drafts.dropped) {
    QFile::remove(target);
    return {};
  }
  if (!QDir().mkpath(DraftStore::folder()))
    return Error{kOperation, DraftStore::folder(), QStringLiteral("the folder cannot be made")};
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_4);
  out << kMagic << kVersion << QFileInfo(notesFile).absoluteFilePath();
  write(out, drafts.typing);
  write(out, drafts.dropped);
  // Only the user may read what the user typed.
  auto replacement = durable::ReplacementFile::create(
      target, kOperation, durable::ReplacementFile::Identity{0600, ::geteuid(), ::getegid()});
  if (!replacement)
    return replacement.error();
  if (Status appended = replacement.value().append(bytes.constData(), bytes.size()); !appended.ok())
    return appended;
  return replacement.value().commit();
}

}  // namespace

QString DraftStore::folder() {
  const std::optional<QString> state = durable::userStateFolder();
  return state ? *state + QStringLiteral("/drafts") : QString();
}

// Named by a hash of the notes file's absolute path: one draft file for each
// notes file, whatever its name holds.
QString DraftStore::fileFor(const QString& notesFile) {
  if (folder().isEmpty())
    return QString();
  const QByteArray path = QFile::encodeName(QFileInfo(notesFile).absoluteFilePath());
  return folder() + QLatin1Char('/') +
         QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(32)) +
         QStringLiteral(".draft");
}

Status DraftStore::keepTyping(const QString& notesFile, const Draft& draft) {
  Drafts drafts = load(notesFile);
  drafts.typing = draft;
  return save(notesFile, drafts);
}

Status DraftStore::dropTyping(const QString& notesFile, const Draft& draft) {
  return save(notesFile, Drafts{std::nullopt, draft});
}

void DraftStore::stored(const QString& notesFile, bool alsoDropped) {
  Drafts drafts = load(notesFile);
  if (!drafts.typing && !(alsoDropped && drafts.dropped))
    return;
  drafts.typing.reset();
  if (alsoDropped)
    drafts.dropped.reset();
  (void)save(notesFile, drafts);  // at worst the stored typing is offered again
}

void DraftStore::adoptLeftover(const QString& notesFile) {
  Drafts drafts = load(notesFile);
  if (!drafts.typing)
    return;
  (void)save(notesFile, Drafts{std::nullopt, drafts.typing});  // the leftover stays where it was on failure
}

std::optional<Draft> DraftStore::dropped(const QString& notesFile) { return load(notesFile).dropped; }
