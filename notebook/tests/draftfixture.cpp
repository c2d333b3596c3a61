/*
 * Gives the draft tests a state folder of their own and folders where writes really fail with a
 * known errno. usePrivateMounts() settles whether mounting is possible, and Refusal::make() asks
 * canMount() to choose between mounts and plain permissions. The Refusal it returns owns what was
 * set up: undo() lifts the refusal, and the destructor runs undo() before it detaches a mount.
 * StateHome swaps the environment variables for its lifetime, so draftsOf() gives the test's
 * folder while that object is alive.
 */
#include "draftfixture.h"

#include "notesfile.h"
#include "userfolders.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fixture {

namespace {

// Stays false in a test program that does not call usePrivateMounts(): Refusal::make() then falls
// back to chmod for ReadOnly and gives nothing for Full.
bool g_privateMounts = false;

const char* const kVariables[2] = {"XDG_STATE_HOME", "HOME"};

}  // namespace

bool usePrivateMounts() {
  // The order counts: the namespace is split off first, then its mounts are made private. Where /
  // is shared, later mounts would otherwise spread back to the parent namespace.
  g_privateMounts = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return g_privateMounts;
}

bool canMount() { return g_privateMounts; }

StateHome::StateHome() {
  // A variable that was not set leaves its slot empty, so the destructor can tell it from one set
  // to an empty value and unset it again.
  for (int i = 0; i < 2; ++i)
    if (qEnvironmentVariableIsSet(kVariables[i]))
      m_saved[i] = qgetenv(kVariables[i]);
  qputenv("XDG_STATE_HOME", QFile::encodeName(state()));
  qputenv("HOME", QFile::encodeName(path(QStringLiteral("home"))));
}

StateHome::~StateHome() {
  for (int i = 0; i < 2; ++i) {
    if (m_saved[i])
      qputenv(kVariables[i], *m_saved[i]);
    else
      qunsetenv(kVariables[i]);
  }
}

QString StateHome::draftsOf(const QString& notesFile) const {
  return durable::notesFileStateFolder(QStringLiteral("drafts"), notesFile).value_or(QString());
}

QStringList namesIn(const QString& folder, const QString& pattern) {
  return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // QFile buffers writes, so a full disk may show only at the flush.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

bool writeNotes(const QString& path, const QStringList& titles) {
  for (const QString& title : titles)
    if (!notesfile::appendpieces(path, title, title.toLower()).ok())
      return false;
  return true;
}

std::optional<Refusal> Refusal::make(Kind kind, const QString& folder) {
  const QByteArray name = QFile::encodeName(folder);
  if (kind == Kind::NamesAFile) {
    if (!writeAll(folder, "not a folder"))
      return std::nullopt;
    return Refusal(kind, folder, ENOTDIR);
  }
  if (!QDir().mkpath(folder))
    return std::nullopt;
  if (kind == Kind::ReadOnly) {
    if (!canMount()) {
      // Without root, the permissions stop us.
      if (::geteuid() == 0 || ::chmod(name.constData(), 0500) != 0)
        return std::nullopt;
      return Refusal(kind, folder, EACCES);
    }
    // Root passes any permissions: a read-only mount stops root too.
    if (::mount(name.constData(), name.constData(), nullptr, MS_BIND, nullptr) != 0)
      return std::nullopt;
    // Built before the remount, so that a failure below unmounts the folder through the
    // destructor.
    Refusal refusal(kind, folder, EROFS);
    refusal.m_mounted = true;
    // Linux ignores MS_RDONLY on the call that makes a bind mount; a second call has to set it.
    if (::mount(nullptr, name.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      return std::nullopt;
    return refusal;
  }
  // Full: a small file system of its own, filled up.
  if (!canMount() || ::mount("tmpfs", name.constData(), "tmpfs", 0, "size=128k,mode=0700") != 0)
    return std::nullopt;
  Refusal refusal(kind, folder, ENOSPC);
  refusal.m_mounted = true;
  QFile filler(folder + QStringLiteral("/filler"));
  if (!filler.open(QIODevice::WriteOnly))
    return std::nullopt;
  const QByteArray block(4096, 'f');
  // Flushed block by block so that the failure shows here: 128k holds at most 32 blocks of 4096
  // bytes.
  while (filler.write(block) == block.size() && filler.flush()) {
  }
  return refusal;
}

// The moved-from object is left done and unmounted, so its destructor neither lifts the refusal
// nor detaches the mount.
Refusal::Refusal(Refusal&& other) noexcept
    : m_kind(other.m_kind),
      m_folder(other.m_folder),
      m_errno(other.m_errno),
      m_mounted(std::exchange(other.m_mounted, false)),
      m_done(std::exchange(other.m_done, true)) {}

void Refusal::undo() {
  if (std::exchange(m_done, true))
    return;
  const QByteArray name = QFile::encodeName(m_folder);
  switch (m_kind) {
    case Kind::NamesAFile:
      QFile::remove(m_folder);
      break;
    case Kind::ReadOnly:
      // Remounting without MS_RDONLY makes the folder writable; the mount itself stays until the
      // destructor.
      if (m_mounted)
        ::mount(nullptr, name.constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr);
      else
        ::chmod(name.constData(), 0700);
      break;
    case Kind::Full:
      QFile::remove(m_folder + QStringLiteral("/filler"));
      break;
  }
}

void addRefusalRows() {
  QTest::addColumn<Refusal::Kind>("kind");
  QTest::newRow("a read-only state folder") << Refusal::Kind::ReadOnly;
  QTest::newRow("a full state folder") << Refusal::Kind::Full;
  QTest::newRow("the state folder names a file") << Refusal::Kind::NamesAFile;
}

Refusal::~Refusal() {
  undo();
  if (m_mounted)
    ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

}  // namespace fixture
