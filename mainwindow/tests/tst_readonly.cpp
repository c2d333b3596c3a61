// A notes file that cannot be written opens for reading: on a read-only
// mount, and where only its folder is read-only. Root may write any file its
// permissions forbid, so the test makes real read-only mounts, in a mount
// namespace of its own (and, for a user that is not root, a user namespace)
// that ends with the test; where neither can be made it skips.

#include "windowfixture.h"

#include "draftstore.h"

#include <QApplication>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using windowsystem::MessageBox;

namespace {

// The folders the test works in: rw/ as it is, ro/ the same folder mounted
// read-only, and folder/ read-only with its notes.jtf mounted writable.
struct Mounts {
  QString root;
  QString problem;  // why they could not be made
  QString rw() const { return root + QStringLiteral("/rw"); }
  QString ro() const { return root + QStringLiteral("/ro"); }
  QString folder() const { return root + QStringLiteral("/folder"); }
};

Mounts& mounts() {
  static Mounts made;
  return made;
}

bool writeFile(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QString failed(const char* what) { return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno))); }

// Runs before anything starts a thread: a thread keeps the namespaces it
// was started in.
void makeMounts() {
  Mounts& m = mounts();
  char folder[] = "/tmp/jotterly-readonly-XXXXXX";
  if (!::mkdtemp(folder)) {
    m.problem = failed("mkdtemp");
    return;
  }
  m.root = QString::fromLocal8Bit(folder);
  for (const QString& sub : {m.rw(), m.ro(), m.folder()})
    QDir().mkpath(sub);
  if (!writeFile(m.folder() + QStringLiteral("/notes.jtf"), {}) || !writeFile(m.rw() + QStringLiteral("/inner.jtf"), {})) {
    m.problem = QStringLiteral("could not make the test's files");
    return;
  }
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid != 0) {
    // Root of a user namespace of its own, as the user's own uid.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      m.problem = failed("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
      return;
    }
    if (!writeFile(QStringLiteral("/proc/self/setgroups"), "deny") ||
        !writeFile(QStringLiteral("/proc/self/uid_map"), QByteArray::number(0) + ' ' + QByteArray::number(uid) + " 1") ||
        !writeFile(QStringLiteral("/proc/self/gid_map"), QByteArray::number(0) + ' ' + QByteArray::number(gid) + " 1")) {
      m.problem = QStringLiteral("the user namespace's ids could not be mapped");
      return;
    }
  } else if (::unshare(CLONE_NEWNS) != 0) {
    m.problem = failed("unshare(CLONE_NEWNS)");
    return;
  }
  const auto mount = [&m](const QString& from, const QString& to, unsigned long flags, const char* what) {
    if (::mount(from.isEmpty() ? nullptr : QFile::encodeName(from).constData(), QFile::encodeName(to).constData(),
                nullptr, flags, nullptr) == 0)
      return true;
    m.problem = failed(what);
    return false;
  };
  // Nothing mounted here is seen outside.
  if (!mount(QString(), QStringLiteral("/"), MS_REC | MS_PRIVATE, "making the mounts private") ||
      !mount(m.rw(), m.ro(), MS_BIND, "bind mount") ||
      !mount(QString(), m.ro(), MS_REMOUNT | MS_BIND | MS_RDONLY, "read-only remount") ||
      !mount(m.folder(), m.folder(), MS_BIND, "bind mount of the folder") ||
      !mount(QString(), m.folder(), MS_REMOUNT | MS_BIND | MS_RDONLY, "read-only remount of the folder"))
    return;
  const QString file = m.folder() + QStringLiteral("/notes.jtf");
  if (!mount(m.rw() + QStringLiteral("/inner.jtf"), file, MS_BIND, "bind mount of the file"))
    return;
}

}  // namespace

class ReadOnlyTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void opensForReading_data();
  void opensForReading();
  void aWritableFileKeepsItsCommands();

 private:
  static QStringList tooltipsOf(const WindowFixture& f) {
    QStringList tips;
    for (const char* name : {"m_newnote", "m_editnote", "m_deletenote", "m_restorenote"})
      tips << f.action(name)->toolTip();
    for (const char* caption : {"New Note", "Edit", "Remove"})
      tips << f.toolbarButton(QLatin1String(caption))->toolTip();
    for (const char* name : {"cmdsave", "cmdchanges"})
      tips << f.button(name)->toolTip();
    return tips;
  }
};

void ReadOnlyTest::init() {
  if (!mounts().problem.isEmpty())
    QSKIP(qPrintable(QStringLiteral("no read-only mount could be made: ") + mounts().problem));
  writeNotesFile(mounts().rw() + QStringLiteral("/notes.jtf"), threeNotes());
  writeNotesFile(mounts().rw() + QStringLiteral("/inner.jtf"), threeNotes());
}

void ReadOnlyTest::opensForReading_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("reason");
  QTest::newRow("read-only mount") << mounts().ro() + QStringLiteral("/notes.jtf")
                                   << QStringLiteral("this file cannot be written (Read-only file system)");
  QTest::newRow("read-only folder") << mounts().folder() + QStringLiteral("/notes.jtf")
                                    << QStringLiteral("its folder cannot be written (Read-only file system)");
}

void ReadOnlyTest::opensForReading() {
  QFETCH(QString, path);
  QFETCH(QString, reason);
  WindowFixture f;
  // Typing kept for this file: Restore would bring it back.
  // (left by a session that ended, as a closed window leaves it).
  {
    Draft draft;
    draft.id = DraftStore::newId();
    draft.saved = QDateTime::currentDateTimeUtc();
    draft.title = QStringLiteral("kept");
    draft.text = QStringLiteral("typed");
    DraftStore ended(path, DraftStore::newId());
    QVERIFY(ended.keep(draft).ok());
  }
  f.open(path);

  QCOMPARE(f.list()->count(), 3);
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Third"));
  QVERIFY2(f.status().startsWith(QStringLiteral("Using ") + path.toLower() + QStringLiteral("   Read-only: ") + reason + '.'),
           qPrintable(f.status()));
  for (const char* name : {"m_newnote", "m_editnote", "m_deletenote", "m_restorenote"})
    QVERIFY2(!f.action(name)->isEnabled(), name);
  for (const char* caption : {"New Note", "Edit", "Remove"})
    QVERIFY2(!f.toolbarButton(QLatin1String(caption))->isEnabled(), caption);
  for (const QString& tip : tooltipsOf(f))
    QVERIFY2(tip.contains(QStringLiteral("The notes file is read-only: ") + reason), qPrintable(tip));
  QCOMPARE(f.toolbarButton(QStringLiteral("New Note"))->toolTip().section('\n', 0, 0), QStringLiteral("Add a New Note"));
  // Reading stays: the other notes, the page, the copy, the print.
  for (const char* name : {"m_savefileas", "m_makehtml", "m_printnote", "m_closefile", "m_openfile"})
    QVERIFY2(f.action(name)->isEnabled(), name);
  f.select(0);
  QCOMPARE(f.title()->text(), QStringLiteral("[1] First"));
  QTest::keyClick(f.list(), Qt::Key_Delete);
  QCOMPARE(f.shownTexts(), QStringList());  // no question: nothing to delete
  QCOMPARE(fileBytes(path), fileBytes(mounts().rw() + QStringLiteral("/notes.jtf")));
}

// The same window, the same kind of file, written freely: nothing is off,
// and the tooltips are the usual ones.
void ReadOnlyTest::aWritableFileKeepsItsCommands() {
  WindowFixture f;
  f.open(mounts().rw() + QStringLiteral("/notes.jtf"));
  QCOMPARE(f.status(), QStringLiteral("Using ") + (mounts().rw() + QStringLiteral("/notes.jtf")).toLower());
  for (const char* name : {"m_newnote", "m_editnote", "m_deletenote"})
    QVERIFY2(f.action(name)->isEnabled(), name);
  for (const QString& tip : tooltipsOf(f))
    QVERIFY2(!tip.contains(QStringLiteral("read-only")), qPrintable(tip));
  f.action("m_newnote")->trigger();
  QVERIFY(f.button("cmdsave")->isEnabled());
}

int main(int argc, char* argv[]) {
  makeMounts();
  QApplication app(argc, argv);
  ReadOnlyTest test;
  const int status = QTest::qExec(&test, argc, argv);
  // The mounts go with the namespace; what is left is the test's folder.
  if (!mounts().root.isEmpty() && mounts().problem.isEmpty()) {
    ::umount2(QFile::encodeName(mounts().folder() + QStringLiteral("/notes.jtf")).constData(), MNT_DETACH);
    ::umount2(QFile::encodeName(mounts().folder()).constData(), MNT_DETACH);
    ::umount2(QFile::encodeName(mounts().ro()).constData(), MNT_DETACH);
  }
  if (!mounts().root.isEmpty())
    QDir(mounts().root).removeRecursively();
  return status;
}

#include "tst_readonly.moc"
