// The drafts on disk: each a private file of its own, several windows' side
// by side; a live window's drafts left alone, an ended one's taken over by
// the next; a damaged draft told of once and moved aside; a stored draft
// never offered again; an earlier version's drafts taken over once; the same
// notes file through a link sharing its drafts; and a draft that cannot be
// kept failing with the system's reason.

#include "draftstore.h"

#include "draftfixture.h"
#include "notesfile.h"
#include "recordlayout.h"
#include "sysio.h"
#include "userfolders.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using durable::sysio::Call;
using fixture::namesIn;

namespace {

// The mode keeps its default. The fresh id gives each draft a file of its own in the store, even
// when two have the same texts.
Draft typed(const QString& title, const QString& text) {
  Draft draft;
  draft.id = DraftStore::newId();
  draft.saved = QDateTime::currentDateTimeUtc();
  draft.title = title;
  draft.text = text;
  return draft;
}

// Sorted, so that the tests do not depend on the order in which a store finds the files.
QStringList titlesOf(const QList<Draft>& drafts) {
  QStringList titles;
  for (const Draft& draft : drafts)
    titles << draft.title;
  titles.sort();
  return titles;
}

// The mask keeps the permission bits and drops the file type. A failed stat gives -1, which equals
// none of the modes the tests expect.
mode_t modeOf(const QString& path) {
  struct ::stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

// An earlier version's single draft file, as that version wrote it: the
// typing in progress and the dropped typing.
QByteArray oldDraftFile(const QString& forFile, const QString& typing, const QString& dropped) {
  // Both drafts are additions (mode 0, position 0, no record) with the same title, so a test tells
  // them apart by their texts.
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_4);
  out << quint32(0x4A544446) << quint16(1) << forFile;
  for (const QString& text : {typing, dropped})
    out << true << quint8(0) << qint32(0) << QByteArray() << QDateTime::currentDateTimeUtc() << QStringLiteral("old")
        << text;
  return bytes;
}

// The name is the first 32 of the 64 hex digits of the SHA-256 of the absolute path, in the bytes
// the file system uses. These files lie directly in the drafts folder, whereas newer drafts go
// into a folder for each notes file.
QString oldDraftPath(const QString& state, const QString& absolutePath) {
  return state + QStringLiteral("/jotterly/drafts/") +
         QString::fromLatin1(
             QCryptographicHash::hash(QFile::encodeName(absolutePath), QCryptographicHash::Sha256).toHex().left(32)) +
         QStringLiteral(".draft");
}

}  // namespace

// init() and cleanup() run around every test and every data row, so each starts with a new state
// folder and three notes. The stores are locals of the test and are gone before cleanup() removes
// the folder they work in.
class DraftStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void aDraftIsAPrivateFileOfItsOwn();
  void windowsKeepTheirDraftsSideBySide();
  void aLiveSessionsDraftsAreLeftAlone();
  void aDamagedDraftIsToldOnceAndMovedAside_data();
  void aDamagedDraftIsToldOnceAndMovedAside();
  void theSameFileReachedAnotherWayHasItsDrafts_data();
  void theSameFileReachedAnotherWayHasItsDrafts();
  void anEarlierVersionsDraftsAreTakenOverOnce();
  void aStoredDraftIsNotOfferedAgain_data();
  void aStoredDraftIsNotOfferedAgain();
  void aRemovalIsFlushedLikeACreation();
  void keepingFailsWithTheSystemsReason_data();
  void keepingFailsWithTheSystemsReason();
  void withNoHomeNothingIsWritten();

 private:
  // Lies beside the state folder, not in it, so a state folder that refuses writes leaves the
  // notes writable.
  QString notes() const { return m_home->path(QStringLiteral("notes.jtf")); }

  std::unique_ptr<fixture::StateHome> m_home;
};

// The three notes take positions 1 to 3. aStoredDraftIsNotOfferedAgain() counts on this when it
// expects an added note at 4.
void DraftStoreTest::init() {
  m_home = std::make_unique<fixture::StateHome>();
  QVERIFY(m_home->isValid());
  QVERIFY(fixture::writeNotes(notes(), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
}

void DraftStoreTest::cleanup() {
  // A failed check returns from a test before it clears its own hook. Left in place, the hook
  // would disturb the next test and could use locals that no longer exist.
  durable::sysio::setFaultHook({});
  m_home.reset();
}

void DraftStoreTest::aDraftIsAPrivateFileOfItsOwn() {
  const QString session = DraftStore::newId();
  DraftStore store(notes(), session);
  const Draft draft = typed(QStringLiteral("Kept"), QStringLiteral("typed"));
  QVERIFY(store.keep(draft).ok());

  const QString folder = m_home->draftsOf(notes());
  QCOMPARE(store.folder().value_or(QString()), folder);
  QVERIFY(folder.startsWith(m_home->state() + QStringLiteral("/jotterly/drafts/")));
  // The names come sorted, and '-' sorts before '.', so the draft stands before the lock file.
  QCOMPARE(namesIn(folder), (QStringList{session + QLatin1Char('-') + draft.id + QStringLiteral(".draft"),
                                         session + QStringLiteral(".lock")}));
  QCOMPARE(store.fileOf(draft.id), folder + QLatin1Char('/') + namesIn(folder, QStringLiteral("*.draft")).first());
  QCOMPARE(modeOf(store.fileOf(draft.id)), mode_t(0600));
  QCOMPARE(modeOf(folder), mode_t(0700));
  const DraftReading reading = parseDraft(fixture::readAll(store.fileOf(draft.id)));
  QCOMPARE(reading.outcome, DraftReading::Outcome::Read);
  Draft read = reading.drafts.first();
  // The id is kept in the file's name and not in its bytes, so it is put back before the two are
  // compared.
  read.id = draft.id;
  QCOMPARE(read, draft);

  // Kept again: the same file, with the new texts.
  Draft again = draft;
  again.text = QStringLiteral("typed more");
  QVERIFY(store.keep(again).ok());
  // The name is made of the session and the draft's id, both unchanged, so the second keep
  // replaces the file instead of adding one.
  QCOMPARE(namesIn(folder, QStringLiteral("*.draft")).size(), 1);
  QCOMPARE(parseDraft(fixture::readAll(store.fileOf(draft.id))).drafts.first().text, QStringLiteral("typed more"));
}

// Two windows on one notes file, both typing, both closed: the next window
// takes over both, and the ended windows' lock files go with them.
void DraftStoreTest::windowsKeepTheirDraftsSideBySide() {
  const QString folder = m_home->draftsOf(notes());
  {
    // Both sessions live side by side in this block and end with it, which is what makes their
    // drafts free to take over.
    DraftStore a(notes(), DraftStore::newId());
    DraftStore b(notes(), DraftStore::newId());
    QVERIFY(a.keep(typed(QStringLiteral("from a"), QStringLiteral("a's"))).ok());
    QVERIFY(b.keep(typed(QStringLiteral("from b"), QStringLiteral("b's"))).ok());
    QVERIFY(a.keep(typed(QStringLiteral("from a, second"), QStringLiteral("a's too"))).ok());
    QCOMPARE(namesIn(folder, QStringLiteral("*.draft")).size(), 3);
  }
  const QString session = DraftStore::newId();
  DraftStore next(notes(), session);
  const DraftStore::Left left = next.adoptLeft();
  QCOMPARE(titlesOf(left.drafts), (QStringList{"from a", "from a, second", "from b"}));
  QVERIFY(left.damaged.isEmpty());
  const QStringList names = namesIn(folder);
  QCOMPARE(names.size(), 4);  // three drafts and the lock, all the next window's
  for (const QString& name : names)
    QVERIFY2(name.startsWith(session), qPrintable(name));
  // Each id handed back must lead to a file of the new session, or the draft could not be kept
  // again or removed through this store.
  for (const Draft& draft : left.drafts)
    QVERIFY(QFileInfo::exists(next.fileOf(draft.id)));

  // Taken over once: a window after it that opens the file while it lives
  // finds nothing to take.
  DraftStore another(notes(), DraftStore::newId());
  // next is still alive here and holds the three drafts, so they count as a live window's.
  QVERIFY(another.adoptLeft().drafts.isEmpty());
}

void DraftStoreTest::aLiveSessionsDraftsAreLeftAlone() {
  // Held by pointer so that the test can end this session midway while the other store lives on.
  auto live = std::make_unique<DraftStore>(notes(), DraftStore::newId());
  QVERIFY(live->keep(typed(QStringLiteral("live"), QStringLiteral("still typing"))).ok());
  DraftStore other(notes(), DraftStore::newId());
  // Nothing is offered, and the file count below shows that the live draft was not moved or
  // removed either.
  QVERIFY(other.adoptLeft().drafts.isEmpty());
  QCOMPARE(namesIn(m_home->draftsOf(notes()), QStringLiteral("*.draft")).size(), 1);

  live.reset();  // the window closes
  DraftStore later(notes(), DraftStore::newId());
  QCOMPARE(titlesOf(later.adoptLeft().drafts), QStringList{"live"});
}

void DraftStoreTest::aDamagedDraftIsToldOnceAndMovedAside_data() {
  QTest::addColumn<QString>("damage");
  QTest::addColumn<QString>("problem");
  QTest::newRow("cut short") << "cut" << "it is cut short";
  QTest::newRow("a byte changed") << "flip" << "its contents are damaged";
  QTest::newRow("empty") << "empty" << "it is cut short";
  QTest::newRow("an earlier version's file, cut short") << "old" << "it is cut short";
}

void DraftStoreTest::aDamagedDraftIsToldOnceAndMovedAside() {
  QFETCH(QString, damage);
  QFETCH(QString, problem);
  QString damaged;
  QByteArray bytes;
  {
    DraftStore ended(notes(), DraftStore::newId());
    const Draft good = typed(QStringLiteral("good"), QStringLiteral("readable"));
    const Draft bad = typed(QStringLiteral("bad"), QStringLiteral("unreadable"));
    QVERIFY(ended.keep(good).ok());
    if (damage == QLatin1String("old")) {
      damaged = oldDraftPath(m_home->state(), QFileInfo(notes()).absoluteFilePath());
      bytes = oldDraftFile(QFileInfo(notes()).absoluteFilePath(), QStringLiteral("t"), QStringLiteral("d"));
      // The file ends with the text "d", which takes 4 bytes of length and 2 of UTF-16. Without
      // the last 5 bytes, a single byte of that length is left.
      bytes.chop(5);
    } else {
      QVERIFY(ended.keep(bad).ok());
      damaged = ended.fileOf(bad.id);
      bytes = fixture::readAll(damaged);
      // The digest is the last 32 bytes, so taking 40 off removes it and 8 bytes of the payload.
      // The same distance in the next branch changes a payload byte and leaves the digest as it
      // was.
      if (damage == QLatin1String("cut"))
        bytes.chop(40);
      else if (damage == QLatin1String("flip"))
        bytes[bytes.size() - 40] = char(bytes[bytes.size() - 40] ^ 1);
      else
        bytes.clear();
    }
    // Written while the session is still open. Its end must leave draft files as they are, since
    // the bytes are compared again after the move.
    QVERIFY(fixture::writeAll(damaged, bytes));
  }

  DraftStore first(notes(), DraftStore::newId());
  const DraftStore::Left left = first.adoptLeft();
  QCOMPARE(titlesOf(left.drafts), QStringList{"good"});  // the others are still taken over
  QCOMPARE(left.damaged.size(), 1);
  const durable::Error& told = left.damaged.first();
  // The name gains an ending, so it no longer matches *.draft, and the error gives the new place,
  // where the user can find the file.
  QCOMPARE(told.path, damaged + QStringLiteral(".damaged"));
  QCOMPARE(told.reason, problem);
  QVERIFY(!QFileInfo::exists(damaged));
  QCOMPARE(fixture::readAll(told.path), bytes);  // never deleted, never changed

  // Told once: the next window is not told again.
  first.release();
  // first gave up its session with release(), so the good draft is taken over a second time, while
  // the damaged one is not reported again.
  DraftStore second(notes(), DraftStore::newId());
  const DraftStore::Left again = second.adoptLeft();
  QVERIFY(again.damaged.isEmpty());
  QCOMPARE(titlesOf(again.drafts), QStringList{"good"});
  QVERIFY(QFileInfo::exists(told.path));
}

void DraftStoreTest::theSameFileReachedAnotherWayHasItsDrafts_data() {
  QTest::addColumn<QString>("way");
  QTest::newRow("a link to it") << "link";
  QTest::newRow("a link to its folder") << "folder link";
  QTest::newRow("a relative path") << "relative";
  QTest::newRow("a second mount of its file system") << "bind mount";
}

void DraftStoreTest::theSameFileReachedAnotherWayHasItsDrafts() {
  QFETCH(QString, way);
  QString other;
  QTemporaryDir mountPoint;
  // Set for the bind mount alone, and tells the end of the test whether there is something to
  // unmount.
  std::optional<QByteArray> mounted;
  if (way == QLatin1String("link")) {
    other = m_home->path(QStringLiteral("link.jtf"));
    QVERIFY(QFile::link(notes(), other));
  } else if (way == QLatin1String("folder link")) {
    QVERIFY(QFile::link(QFileInfo(notes()).absolutePath(), m_home->path(QStringLiteral("through"))));
    other = m_home->path(QStringLiteral("through/notes.jtf"));
  } else if (way == QLatin1String("relative")) {
    // Depends on the folder the test runs in, so the store has to make the path absolute before it
    // derives a drafts folder from it.
    other = QDir::current().relativeFilePath(notes());
  } else {
    if (!fixture::canMount())
      QSKIP("no right to mount here");
    QVERIFY(mountPoint.isValid());
    const QString second = mountPoint.path();
    mounted = QFile::encodeName(second);
    // A bind mount is no link: after resolving, the two paths still differ although they lead to
    // the same file. Sharing the drafts therefore cannot rest on the path alone.
    QVERIFY(::mount(QFile::encodeName(QFileInfo(notes()).absolutePath()).constData(), mounted->constData(), nullptr,
                    MS_BIND, nullptr) == 0);
    other = second + QStringLiteral("/notes.jtf");
  }
  {
    // Ends its session at the end of the block, so that the store on the direct path may take the
    // draft over.
    DraftStore throughOther(other, DraftStore::newId());
    QVERIFY(throughOther.keep(typed(QStringLiteral("typed through ") + way, QStringLiteral("x"))).ok());
  }
  DraftStore direct(notes(), DraftStore::newId());
  QCOMPARE(titlesOf(direct.adoptLeft().drafts), QStringList{QStringLiteral("typed through ") + way});
  // Unmounted before mountPoint is destroyed, because its recursive removal would otherwise reach
  // the notes through the mount.
  if (mounted)
    QVERIFY(::umount(mounted->constData()) == 0);
}

// Earlier versions kept one draft file for each notes file. Its drafts are
// taken over, and only once: a run killed before the old file's removal
// (here: the file put back) takes nothing over twice.
void DraftStoreTest::anEarlierVersionsDraftsAreTakenOverOnce() {
  const QString absolute = QFileInfo(notes()).absoluteFilePath();
  const QString old = oldDraftPath(m_home->state(), absolute);
  // No store has run yet, so the folder does not exist, and writeAll() makes no folders.
  QVERIFY(QDir().mkpath(QFileInfo(old).absolutePath()));
  const QByteArray bytes = oldDraftFile(absolute, QStringLiteral("in progress"), QStringLiteral("dropped"));
  QVERIFY(fixture::writeAll(old, bytes));
  // An earlier draft file of another notes file in the same folder, which must survive the
  // takeover.
  QVERIFY(fixture::writeAll(oldDraftPath(m_home->state(), m_home->path(QStringLiteral("other.jtf"))),
                            oldDraftFile(m_home->path(QStringLiteral("other.jtf")), "theirs", "theirs")));

  DraftStore first(notes(), DraftStore::newId());
  const DraftStore::Left left = first.adoptLeft();
  QStringList texts;
  for (const Draft& draft : left.drafts)
    texts << draft.text;
  // Compared unsorted: the typing in progress has to come before the dropped one, as in the file.
  QCOMPARE(texts, (QStringList{"in progress", "dropped"}));
  QVERIFY(!QFileInfo::exists(old));
  QCOMPARE(namesIn(m_home->draftsOf(notes()), QStringLiteral("*.draft")).size(), 2);
  // Another notes file's old drafts are not touched.
  QCOMPARE(namesIn(QFileInfo(old).absolutePath(), QStringLiteral("*.draft")).size(), 1);

  // The old file is back while the two drafts taken from it still exist in the new form. The
  // second store must recognise them as the same and just remove the old file again.
  QVERIFY(fixture::writeAll(old, bytes));
  first.release();
  DraftStore second(notes(), DraftStore::newId());
  const DraftStore::Left again = second.adoptLeft();
  QCOMPARE(again.drafts.size(), 2);  // the two from before, not four
  QVERIFY(!QFileInfo::exists(old));
  QCOMPARE(namesIn(m_home->draftsOf(notes()), QStringLiteral("*.draft")).size(), 2);
}

void DraftStoreTest::aStoredDraftIsNotOfferedAgain_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<bool>("offered");
  QTest::newRow("added where it was expected") << "add" << false;
  // The note was expected at 4 but sits at 3 once note 1 is deleted, so looking at the expected
  // position alone would miss it.
  QTest::newRow("added, then moved by a delete before it") << "add, delete" << false;
  QTest::newRow("added in two pieces") << "add long" << false;
  // The text of 12000 characters needs two records, and only the first is there. Part of a note
  // does not count as stored, so the draft is offered.
  QTest::newRow("only its first piece added") << "add first piece" << true;
  QTest::newRow("a change") << "change" << false;
  // Note 2 no longer holds what the draft became, so nothing shows that it was stored. It is
  // offered again rather than lost.
  QTest::newRow("a change, then changed again") << "change twice" << true;
  QTest::newRow("not made") << "none" << true;
  // Adding an empty text leaves no record to look for, and the draft must still not come back.
  QTest::newRow("an empty text, which stores nothing") << "empty" << false;
}

// A draft marked as being stored, left by a session that ended right after
// its change (or before it): offered only where the notes file does not
// hold what it became.
void DraftStoreTest::aStoredDraftIsNotOfferedAgain() {
  QFETCH(QString, change);
  QFETCH(bool, offered);
  const QString title = QStringLiteral("Errands");
  // 12000 characters make two pieces, of 10000 and 2000; the other rows fit in one record.
  const QString text = change == QLatin1String("empty")  ? QString()
                       : change.startsWith(QLatin1String("add long")) || change == QLatin1String("add first piece")
                           ? QString(12000, QLatin1Char('e'))
                           : QStringLiteral("milk, bread");
  Draft draft = typed(title, text);
  draft.storing = true;
  const bool asChange = change.startsWith(QLatin1String("change"));
  draft.becomes = asChange ? digestsAsChange(title, text) : digestsAsNew(title, text);
  // A change is looked for at the note it replaces, 2; an addition right after the three notes
  // from init(), at 4.
  draft.becomesAt = asChange ? 2 : 4;
  {
    // Ends with the draft still marked as being stored, as a window killed around the change would
    // leave it.
    DraftStore ended(notes(), DraftStore::newId());
    QVERIFY(ended.keep(draft).ok());
  }
  if (change == QLatin1String("add") || change == QLatin1String("add, delete") || change == QLatin1String("add long") ||
      change == QLatin1String("empty"))
    QVERIFY(notesfile::appendpieces(notes(), title, text).ok());
  if (change == QLatin1String("add first piece")) {
    // As an add killed between its pieces leaves it.
    QByteArray record(notesfile::layout::kRecordSize, ' ');
    notesfile::encodeRecord({4, notesfile::todaytext(), text.left(10000), notesfile::pieceTitle(1, title)},
                            record.data());
    // The file is read in full before writeAll() truncates it, so the record ends up after the
    // three notes.
    QVERIFY(fixture::writeAll(notes(), fixture::readAll(notes()) + record));
  }
  if (change == QLatin1String("add, delete"))
    QVERIFY(notesfile::deletenote(notes(), 1).ok());
  if (asChange)
    QVERIFY(notesfile::replacenote(notes(), 2, title, text).ok());
  if (change == QLatin1String("change twice"))
    QVERIFY(notesfile::replacenote(notes(), 2, title, QStringLiteral("changed since")).ok());

  DraftStore next(notes(), DraftStore::newId());
  const DraftStore::Left left = next.adoptLeft();
  QCOMPARE(left.drafts.size(), offered ? 1 : 0);
  // A draft found to be stored is also deleted from the disk, not merely left out of the list, so
  // later windows need not check it again.
  QCOMPARE(namesIn(m_home->draftsOf(notes()), QStringLiteral("*.draft")).size(), offered ? 1 : 0);
}

void DraftStoreTest::aRemovalIsFlushedLikeACreation() {
  DraftStore store(notes(), DraftStore::newId());
  const Draft draft = typed(QStringLiteral("to go"), QStringLiteral("x"));
  QVERIFY(store.keep(draft).ok());
  QList<Call> calls;
  // Returning 0 lets the call go ahead, so this hook records the calls without changing them. It
  // is cleared right after the removal because it refers to the local list.
  durable::sysio::setFaultHook([&](Call call) {
    calls << call;
    return 0;
  });
  QVERIFY(store.remove(draft.id).ok());
  durable::sysio::setFaultHook({});
  QVERIFY(!QFileInfo::exists(store.fileOf(draft.id)));
  const qsizetype unlinked = calls.indexOf(Call::Unlink);
  QVERIFY(unlinked >= 0);
  // The search starts at the unlink, so a flush made before it does not count. With none after it,
  // indexOf gives -1 and the check fails.
  QVERIFY2(calls.indexOf(Call::SyncDir, unlinked) > unlinked, "the folder was not flushed after the removal");

  // A flush that fails after the removal: removed, with a warning.
  const Draft another = typed(QStringLiteral("to go too"), QStringLiteral("x"));
  QVERIFY(store.keep(another).ok());
  // Only the flush of the folder fails, with EIO. The unlink before it has been done, so the
  // result is a success that carries a warning.
  durable::sysio::setFaultHook([](Call call) { return call == Call::SyncDir ? EIO : 0; });
  const durable::Status removed = store.remove(another.id);
  durable::sysio::setFaultHook({});
  QVERIFY(removed.ok());
  QVERIFY(removed.warning().has_value());
  QVERIFY(!QFileInfo::exists(store.fileOf(another.id)));
  // And one already gone is no failure.
  QVERIFY(store.remove(another.id).ok());
}

void DraftStoreTest::keepingFailsWithTheSystemsReason_data() {
  fixture::addRefusalRows();
}

void DraftStoreTest::keepingFailsWithTheSystemsReason() {
  QFETCH(fixture::Refusal::Kind, kind);
  // Made before the store exists, so the refusal meets the store's first attempt to create its
  // folders and files under the state folder.
  std::optional<fixture::Refusal> refusal = fixture::Refusal::make(kind, m_home->state());
  if (!refusal)
    QSKIP("this folder cannot be made to refuse writes here (it takes root)");
  DraftStore store(notes(), DraftStore::newId());
  // 20000 characters take 40000 bytes as UTF-16, far more than one 4096-byte block, so a full file
  // system has no room for them.
  const Draft draft = typed(QStringLiteral("unkept"), QString(20000, QLatin1Char('u')));
  const durable::Status kept = store.keep(draft);
  QVERIFY(!kept.ok());
  // The expected errno depends on how the refusal was made: a read-only folder gives EROFS under a
  // mount and EACCES under chmod.
  QCOMPARE(kept.error().reason, durable::systemReason(refusal->expected()));
  QVERIFY2(kept.error().path.startsWith(m_home->state()), qPrintable(kept.error().message()));
  // A failed keep leaves no part of itself.
  if (QFileInfo(store.folder().value_or(QString())).isDir())
    QCOMPARE(namesIn(*store.folder(), QStringLiteral("*.draft*")), QStringList());

  // Once the folder takes writes again, the same store keeps it.
  refusal->undo();
  QVERIFY(store.keep(draft).ok());
  QVERIFY(QFileInfo::exists(store.fileOf(draft.id)));
}

void DraftStoreTest::withNoHomeNothingIsWritten() {
  // The values from before the test are held by m_home, which puts them back in cleanup().
  qunsetenv("HOME");
  qunsetenv("XDG_STATE_HOME");
  // A path built on an empty home would land in / or in the current folder, so both are listed
  // before and after.
  const QStringList rootBefore = QDir(QStringLiteral("/")).entryList(QDir::AllEntries | QDir::Hidden);
  const QStringList hereBefore = QDir::current().entryList(QDir::AllEntries | QDir::Hidden);
  DraftStore store(notes(), DraftStore::newId());
  QVERIFY(!store.folder());
  const durable::Status kept = store.keep(typed(QStringLiteral("nowhere"), QStringLiteral("x")));
  QVERIFY(!kept.ok());
  QCOMPARE(kept.error().reason, QStringLiteral("there is no home folder to keep it in"));
  QVERIFY(store.adoptLeft().drafts.isEmpty());
  QCOMPARE(QDir(QStringLiteral("/")).entryList(QDir::AllEntries | QDir::Hidden), rootBefore);
  QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::Hidden), hereBefore);
}

int main(int argc, char* argv[]) {
  // unshare() moves only the calling thread to the new mount namespace, so it has to run before
  // QCoreApplication or a test can start others. The result is not needed here: tests that mount
  // ask canMount() and skip themselves.
  fixture::usePrivateMounts();
  QCoreApplication app(argc, argv);
  DraftStoreTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_draftstore.moc"
