// Where the program keeps things outside the notes files: the XDG rules for
// the folders, and one key for a notes file however it is reached.

#include "userfolders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <unistd.h>

using durable::notesFileKey;

// The three variables are shared by the whole process, so init() and cleanup() save and restore
// them around each test, and around each row of folders_data(). The key tests work in temporary
// folders of their own.
class TestUserFolders : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    m_saved = {qgetenv("HOME"), qgetenv("XDG_STATE_HOME"), qgetenv("XDG_CONFIG_HOME")};
    // qgetenv gives an empty array for both an unset and an empty variable, so this second list is
    // what lets cleanup() tell the two apart.
    m_had = {qEnvironmentVariableIsSet("HOME"), qEnvironmentVariableIsSet("XDG_STATE_HOME"),
             qEnvironmentVariableIsSet("XDG_CONFIG_HOME")};
  }
  void cleanup() {
    // The same order as in init(), as the index pairs each name with its saved value.
    const char* names[] = {"HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"};
    for (int i = 0; i < 3; ++i) {
      if (m_had[i])
        qputenv(names[i], m_saved[i]);
      else
        qunsetenv(names[i]);
    }
  }

  void folders_data() {
    QTest::addColumn<QByteArray>("home");  // "-": unset
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("wantState");  // "": none
    QTest::addColumn<QString>("wantConfig");
    QTest::newRow("xdg set") << QByteArray("/home/ann") << QByteArray("/var/s") << QByteArray("/etc/c")
                             << "/var/s/jotterly" << "/etc/c/jotterly";
    QTest::newRow("xdg unset") << QByteArray("/home/ann") << QByteArray("-") << QByteArray("-")
                               << "/home/ann/.local/state/jotterly" << "/home/ann/.config/jotterly";
    // Here the variables exist but hold no text, which must lead to the same folders as having
    // them unset.
    QTest::newRow("xdg empty") << QByteArray("/home/ann") << QByteArray("") << QByteArray("")
                               << "/home/ann/.local/state/jotterly" << "/home/ann/.config/jotterly";
    QTest::newRow("xdg relative ignored") << QByteArray("/home/ann") << QByteArray("state") << QByteArray("./cfg")
                                          << "/home/ann/.local/state/jotterly" << "/home/ann/.config/jotterly";
    QTest::newRow("home unset") << QByteArray("-") << QByteArray("-") << QByteArray("-") << "" << "";
    QTest::newRow("home empty") << QByteArray("") << QByteArray("-") << QByteArray("-") << "" << "";
    QTest::newRow("home relative") << QByteArray("ann") << QByteArray("-") << QByteArray("-") << "" << "";
    // Absolute XDG folders are enough without a home. The paths are also cleaned: /s/ gives /s,
    // and /c//x gives /c/x.
    QTest::newRow("home unset, xdg absolute")
        << QByteArray("-") << QByteArray("/s/") << QByteArray("/c//x") << "/s/jotterly" << "/c/x/jotterly";
  }
  void folders() {
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, state);
    QFETCH(QByteArray, config);
    QFETCH(QString, wantState);
    QFETCH(QString, wantConfig);
    const auto set = [](const char* name, const QByteArray& value) {
      if (value == "-")
        qunsetenv(name);
      else
        qputenv(name, value);
    };
    set("HOME", home);
    set("XDG_STATE_HOME", state);
    set("XDG_CONFIG_HOME", config);
    QCOMPARE(durable::userStateFolder().value_or(QString()), wantState);
    QCOMPARE(durable::userConfigFolder().value_or(QString()), wantConfig);
    QCOMPARE(durable::notesFileStateFolder(QStringLiteral("drafts"), QStringLiteral("/n.jtf")).has_value(),
             !wantState.isEmpty());
  }

  // A link, a relative path and a file not made yet all name the same file.
  void keyFollowsTheFile() {
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("notes.jtf"));
    // Taken while the file is missing, so the key comes from the resolved folder plus the name.
    // Once the file is made its whole path resolves, and both ways must agree.
    const QString beforeMade = notesFileKey(notes);
    QFile file(notes);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(notesFileKey(notes), beforeMade);
    QVERIFY(QFile::link(notes, dir.filePath(QStringLiteral("link.jtf"))));
    QCOMPARE(notesFileKey(dir.filePath(QStringLiteral("link.jtf"))), beforeMade);
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
    // sub/up leads back to the temporary folder, so here the link is in the middle of the path and
    // not at its end.
    QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("sub/up"))));
    QCOMPARE(notesFileKey(dir.filePath(QStringLiteral("sub/up/notes.jtf"))), beforeMade);
    QCOMPARE(notesFileKey(dir.filePath(QStringLiteral("sub/../notes.jtf"))), beforeMade);
    QVERIFY(notesFileKey(dir.filePath(QStringLiteral("other.jtf"))) != beforeMade);
    // SHA-256 gives 32 bytes, written as two hex digits each.
    QCOMPARE(beforeMade.size(), 64);
  }

  // The same folder mounted a second time (a bind mount): one key. Needs
  // the right to mount, as CI has.
  void keyFollowsTheFileAcrossMounts() {
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("data/deep"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("view"))));
    const QString inData = dir.filePath(QStringLiteral("data/deep/notes.jtf"));
    QFile file(inData);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray from = QFile::encodeName(dir.filePath(QStringLiteral("data")));
    const QByteArray to = QFile::encodeName(dir.filePath(QStringLiteral("view")));
    if (::mount(from.constData(), to.constData(), nullptr, MS_BIND, nullptr) != 0)
      QSKIP("no right to make a bind mount here");
    const QString viaMount = dir.filePath(QStringLiteral("view/deep/notes.jtf"));
    // With a temporary folder /tmp/t on the file system mounted at /, the mount at /tmp/t/view has
    // the root /tmp/t/data. The rest of the path, /deep/notes.jtf, put after that root gives
    // /tmp/t/data/deep/notes.jtf, the same as the direct way. The key must be taken before the
    // unmount, while this path still leads to the file.
    const QString keyViaMount = notesFileKey(viaMount);
    const QString keyDirect = notesFileKey(inData);
    // Unmounted before the keys are compared, since a failed QCOMPARE returns at once and would
    // leave the mount inside a folder that QTemporaryDir then deletes.
    QVERIFY(::umount(to.constData()) == 0);
    QVERIFY(QFile::exists(inData));
    QCOMPARE(keyViaMount, keyDirect);
  }

 private:
  QList<QByteArray> m_saved;
  QList<bool> m_had;
};

QTEST_GUILESS_MAIN(TestUserFolders)
#include "tst_userfolders.moc"
