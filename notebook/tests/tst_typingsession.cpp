// A window's typing session, without the window: typing is kept once it
// rests and whenever it is dropped; each window keeps its own drafts and its
// last few dropped typings; a window that ends leaves them for the next;
// a restored edit is checked against the record it began from; a stored
// typing is never offered again, even when the program is killed at any
// point of storing it; and typing that cannot be kept is told of and stays
// restorable.

#include "typingsession.h"

#include "diskqueue.h"
#include "draftfixture.h"
#include "notesfile.h"
#include "notesmodel.h"
#include "sysio.h"
#include "userfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <unistd.h>

#include <atomic>
#include <memory>

using durable::Status;
using Texts = TypingSession::Texts;
using fixture::namesIn;

namespace {

const Texts kPlaceholders{QStringLiteral("Title comes Here"), QStringLiteral("Content Comes Here")};

// Waits for the outcome, letting the continuations on this thread run.
template <typename T>
T settled(QFuture<T> future) {
  QDeadlineTimer deadline(20000);
  while (!future.isFinished() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if (!future.isFinished())
    qFatal("a job of the disk queue did not end");
  return future.result();
}

QStringList titlesOf(const QList<Draft>& drafts) {
  QStringList titles;
  for (const Draft& draft : drafts)
    titles << draft.title;
  return titles;
}

QStringList titlesIn(const QString& notesFile) {
  QStringList titles;
  auto listed = notesfile::listnotes(notesFile);
  if (!listed)
    return {QStringLiteral("unreadable")};
  for (const auto& note : listed.value().notes)
    titles << notesfile::withoutTrailingSpaces(note.title());
  return titles;
}

QString contentAt(const QString& notesFile, int position) {
  auto read = notesfile::readnote(notesFile, position);
  return read ? notesfile::withoutTrailingSpaces(read.value().content) : QStringLiteral("unreadable");
}

// A session with the texts it reads held here, as a window's boxes hold them.
struct Window {
  TypingSession session;
  Texts texts;

  Window() {
    session.setTextSource([this] { return texts; });
  }
  void open(const QString& notesFile) { (void)settled(session.setFile(notesFile)); }
  // New Note, then typing.
  void add(const QString& title, const QString& text) {
    session.beginAdding(kPlaceholders);
    texts = {title, text};
    session.typed();
  }
};

void listInto(NotesModel& model, const QString& notesFile) {
  auto listed = notesfile::listnotes(notesFile);
  model.reset(listed ? std::move(listed.value().notes) : std::vector<notesfile::ListedNote>{});
}

}  // namespace

class TypingSessionTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void twoWindowsTypingIntoOneFileBothKeepTheirTyping();
  void typingCancelTypingCancelKeepsBoth();
  void onlyTheLastFewDroppedTypingsAreKept();
  void restoringTheOldestOfAFullListKeepsEveryTyping();
  void typingIsKeptOnceItRests();
  void keepingNowComesAfterEveryWriteBeforeIt();
  void aRestoredEditIsCheckedAgainstTheRecordItBeganFrom_data();
  void aRestoredEditIsCheckedAgainstTheRecordItBeganFrom();
  void anEditWhoseNoteChangedIsStaleAndRestoredAsNew();
  void editInsteadCarriesTheTypingOn();
  void lostCharactersAreFoundBeforeStoring_data();
  void lostCharactersAreFoundBeforeStoring();
  void aStoredTypingIsRemovedAndNeverOffered();
  void aTypingNeverKeptIsStoredWithoutADraft();
  void aKillAtAnyPointOfStoringLosesNothingAndDoublesNothing();
  void typingThatCannotBeKeptIsToldAndStaysRestorable_data();
  void typingThatCannotBeKeptIsToldAndStaysRestorable();
  void withNoHomeTheSessionSaysItKeepsNothing();
  void theFindFieldsState();

 private:
  QString notes() const { return m_home->path(QStringLiteral("notes.jtf")); }
  QStringList draftFiles() const { return namesIn(m_home->draftsOf(notes()), QStringLiteral("*.draft")); }

  std::unique_ptr<fixture::StateHome> m_home;
};

void TypingSessionTest::init() {
  m_home = std::make_unique<fixture::StateHome>();
  QVERIFY(m_home->isValid());
  QVERIFY(fixture::writeNotes(notes(), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
}

void TypingSessionTest::cleanup() {
  DiskQueue::instance().waitForIdle();
  durable::sysio::setFaultHook({});
  m_home.reset();
}

void TypingSessionTest::twoWindowsTypingIntoOneFileBothKeepTheirTyping() {
  {
    Window a, b;
    a.open(notes());
    b.open(notes());
    a.add(QStringLiteral("Typed in a"), QStringLiteral("a's typing"));
    b.add(QStringLiteral("Typed in b"), QStringLiteral("b's typing"));
    QVERIFY(settled(a.session.drop()).ok());
    QTest::qWait(5);
    QVERIFY(settled(b.session.drop()).ok());
    QCOMPARE(titlesOf(a.session.dropped()), QStringList{"Typed in a"});
    QCOMPARE(titlesOf(b.session.dropped()), QStringList{"Typed in b"});

    // While they are open, their drafts are theirs alone.
    Window c;
    c.open(notes());
    QVERIFY(c.session.dropped().isEmpty());
  }  // both windows close
  Window next;
  QSignalSpy offered(&next.session, &TypingSession::droppedChanged);
  next.open(notes());
  QCOMPARE(titlesOf(next.session.dropped()), (QStringList{"Typed in b", "Typed in a"}));
  QCOMPARE(next.session.dropped().last().text, QStringLiteral("a's typing"));
  QVERIFY(offered.count() > 0);
}

void TypingSessionTest::typingCancelTypingCancelKeepsBoth() {
  {
    Window w;
    w.open(notes());
    w.add(QStringLiteral("First"), QStringLiteral("typed first"));
    (void)w.session.drop();
    QTest::qWait(5);
    w.add(QStringLiteral("Second"), QStringLiteral("typed second"));
    QVERIFY(settled(w.session.drop()).ok());
    QCOMPARE(titlesOf(w.session.dropped()), (QStringList{"Second", "First"}));
    QCOMPARE(draftFiles().size(), 2);
  }
  Window next;
  next.open(notes());
  QCOMPARE(titlesOf(next.session.dropped()), (QStringList{"Second", "First"}));
}

void TypingSessionTest::onlyTheLastFewDroppedTypingsAreKept() {
  Window w;
  w.open(notes());
  QStringList newestFirst;
  for (int i = 1; i <= TypingSession::kKeptDropped + 2; ++i) {
    w.add(QStringLiteral("Typing %1").arg(i), QStringLiteral("text %1").arg(i));
    (void)w.session.drop();
    newestFirst.prepend(QStringLiteral("Typing %1").arg(i));
    QTest::qWait(2);
  }
  QVERIFY(settled(w.session.drop()).ok());
  QCOMPARE(titlesOf(w.session.dropped()), newestFirst.first(TypingSession::kKeptDropped));
  QCOMPARE(draftFiles().size(), TypingSession::kKeptDropped);
}

// Restoring the oldest while typing: the typing in progress is dropped,
// which must not push out the one being restored.
void TypingSessionTest::restoringTheOldestOfAFullListKeepsEveryTyping() {
  Window w;
  w.open(notes());
  for (int i = 1; i <= TypingSession::kKeptDropped; ++i) {
    w.add(QStringLiteral("Typing %1").arg(i), QStringLiteral("text %1").arg(i));
    (void)w.session.drop();
    QTest::qWait(2);
  }
  w.add(QStringLiteral("In progress"), QStringLiteral("still typing"));
  const QString oldest = w.session.dropped().last().id;
  NotesModel listed;
  listInto(listed, notes());
  const std::optional<TypingSession::Restored> restored = w.session.restore(oldest, listed);
  QVERIFY(restored);
  QCOMPARE(restored->draft.title, QStringLiteral("Typing 1"));
  QCOMPARE(restored->row, -1);
  w.texts = {restored->draft.title, restored->draft.text};  // as the window shows it
  QVERIFY(w.session.typing() && w.session.typingChanged());
  QCOMPARE(titlesOf(w.session.dropped()),
           (QStringList{"In progress", "Typing 5", "Typing 4", "Typing 3", "Typing 2"}));
  QVERIFY(settled(w.session.drop()).ok());  // back again with the others
  QCOMPARE(w.session.dropped().first().title, QStringLiteral("Typing 1"));
}

void TypingSessionTest::typingIsKeptOnceItRests() {
  Window w;
  w.session.setKeepAfter(std::chrono::milliseconds(30));
  w.open(notes());
  // Nothing typed: nothing kept.
  w.session.beginAdding(kPlaceholders);
  w.texts = kPlaceholders;
  w.session.typed();
  QTest::qWait(150);
  QCOMPARE(draftFiles(), QStringList());

  w.texts.text = QStringLiteral("typed, then a rest");
  w.session.typed();
  QTRY_COMPARE(draftFiles().size(), 1);
  const QString file = m_home->draftsOf(notes()) + QLatin1Char('/') + draftFiles().first();
  QTRY_COMPARE(parseDraft(fixture::readAll(file)).drafts.value(0).text, QStringLiteral("typed, then a rest"));
  QTRY_COMPARE(w.session.unkept(), 0);
  // Typing on rewrites the same draft.
  w.texts.text += QStringLiteral(" and more");
  w.session.typed();
  QTRY_COMPARE(parseDraft(fixture::readAll(file)).drafts.value(0).text, QStringLiteral("typed, then a rest and more"));
  QCOMPARE(draftFiles().size(), 1);
  // Typed back to what it began with and dropped: nothing is left to keep.
  w.texts = kPlaceholders;
  QVERIFY(settled(w.session.drop()).ok());
  QCOMPARE(draftFiles(), QStringList());
  QVERIFY(w.session.dropped().isEmpty());
}

// Before the window closes or takes another file: the typing in progress
// is kept at once, and what a drop still writes counts as kept only once
// it is written.
void TypingSessionTest::keepingNowComesAfterEveryWriteBeforeIt() {
  Window w;
  w.open(notes());
  w.add(QStringLiteral("Dropped"), QStringLiteral("on its way"));
  (void)w.session.drop();
  QCOMPARE(w.session.unkept(), 1);  // being written
  w.add(QStringLiteral("In progress"), QStringLiteral("not rested"));
  QVERIFY(settled(w.session.keepNow()).ok());
  QCOMPARE(w.session.unkept(), 0);
  QCOMPARE(draftFiles().size(), 2);
  QVERIFY(w.session.typing());  // still typed, now kept
  QStringList texts;
  for (const QString& name : draftFiles())
    texts << parseDraft(fixture::readAll(m_home->draftsOf(notes()) + QLatin1Char('/') + name)).drafts.value(0).text;
  texts.sort();
  QCOMPARE(texts, (QStringList{"not rested", "on its way"}));
  // Nothing new: nothing written again, and still a job after the others.
  (void)w.session.drop();
  QVERIFY(settled(w.session.keepNow()).ok());
  QCOMPARE(w.session.unkept(), 0);
}

void TypingSessionTest::aRestoredEditIsCheckedAgainstTheRecordItBeganFrom_data() {
  QTest::addColumn<bool>("refusedFirst");
  QTest::newRow("another window updated the note after the typing was dropped") << false;
  QTest::newRow("an update refused as stale, then Cancel") << true;
}

// Another window changes the edited note's text (its number, date and title
// stay as listed). Restoring the edit puts it back as a change of that note,
// and the change is refused, as a stale update is, with the typing kept.
void TypingSessionTest::aRestoredEditIsCheckedAgainstTheRecordItBeganFrom() {
  QFETCH(bool, refusedFirst);
  const QByteArray record = notesfile::readrecord(notes(), 2).value();
  Window w;
  w.open(notes());
  w.session.beginEditing(2, record, {QStringLiteral("[1] B"), QStringLiteral("b")});
  w.texts = {QStringLiteral("[1] B"), QStringLiteral("b, mine")};
  w.session.typed();
  const auto theirs = [&] {
    QVERIFY(notesfile::replacenote(notes(), 2, QStringLiteral("[1] B"), QStringLiteral("b, theirs")).ok());
  };
  if (refusedFirst) {
    theirs();
    QVERIFY(settled(w.session.storing(TypingSession::StoreAs::Change, w.texts, 2)).ok());
    const Status refused = notesfile::replacenote(notes(), *w.session.editCheck(), w.texts.title, w.texts.text);
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error().kind, durable::Error::Kind::Changed);
    QVERIFY(settled(w.session.notStored()).ok());
    QVERIFY(settled(w.session.drop()).ok());
  } else {
    QVERIFY(settled(w.session.drop()).ok());
    theirs();
  }

  NotesModel listed;
  listInto(listed, notes());
  const QString id = w.session.dropped().first().id;
  const std::optional<TypingSession::Restored> restored = w.session.restore(id, listed);
  QVERIFY(restored);
  QCOMPARE(restored->row, 1);
  QCOMPARE(restored->draft.mode, Draft::Mode::Editing);
  QCOMPARE(restored->draft.text, QStringLiteral("b, mine"));
  QVERIFY(!w.session.checkBeforeStoring(w.texts, listed).stale);  // still listed as it was
  QCOMPARE(w.session.editCheck()->expected, record);
  const Status again = notesfile::replacenote(notes(), *w.session.editCheck(), w.texts.title, w.texts.text);
  QVERIFY(!again.ok());
  QCOMPARE(again.error().kind, durable::Error::Kind::Changed);
  QCOMPARE(contentAt(notes(), 2), QStringLiteral("b, theirs"));
  QVERIFY(settled(w.session.notStored()).ok());
  QVERIFY(w.session.typing() && w.session.typingChanged());
  QVERIFY(settled(w.session.drop()).ok());
  QCOMPARE(w.session.dropped().first().text, QStringLiteral("b, mine"));
}

// Another window retitled the note: the edit is stale before it is tried,
// and restored it is a new note.
void TypingSessionTest::anEditWhoseNoteChangedIsStaleAndRestoredAsNew() {
  const QByteArray record = notesfile::readrecord(notes(), 2).value();
  Window w;
  w.open(notes());
  w.session.beginEditing(2, record, {QStringLiteral("[1] B"), QStringLiteral("b")});
  w.texts = {QStringLiteral("[1] B"), QStringLiteral("my version")};
  QVERIFY(notesfile::replacenote(notes(), 2, QStringLiteral("Someone else's"), QStringLiteral("theirs")).ok());
  NotesModel listed;
  listInto(listed, notes());
  QVERIFY(w.session.checkBeforeStoring(w.texts, listed).stale);

  QVERIFY(settled(w.session.drop()).ok());
  const std::optional<TypingSession::Restored> restored = w.session.restore(w.session.dropped().first().id, listed);
  QVERIFY(restored);
  QCOMPARE(restored->row, -1);
  QCOMPARE(restored->draft.mode, Draft::Mode::Adding);
  QCOMPARE(restored->draft.text, QStringLiteral("my version"));
  QVERIFY(!w.session.editCheck());
  QVERIFY(!w.session.checkBeforeStoring(w.texts, listed).stale);
}

// Edit while adding: what was typed goes on as the change of the note.
void TypingSessionTest::editInsteadCarriesTheTypingOn() {
  const QByteArray record = notesfile::readrecord(notes(), 3).value();
  Window w;
  w.open(notes());
  w.add(QStringLiteral("Typed"), QStringLiteral("while adding"));
  w.session.editInstead(3, record);
  QVERIFY(w.session.typingChanged());
  QCOMPARE(w.session.editCheck()->position, 3);
  QVERIFY(settled(w.session.drop()).ok());
  const Draft dropped = w.session.dropped().first();
  QCOMPARE(dropped.mode, Draft::Mode::Editing);
  QCOMPARE(dropped.position, 3);
  QCOMPARE(dropped.started, record);
  QCOMPARE(dropped.text, QStringLiteral("while adding"));
}

void TypingSessionTest::lostCharactersAreFoundBeforeStoring_data() {
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("lost");
  QTest::newRow("all held") << "Caf\u00e9" << QStringLiteral("\u20ac 5, na\u00efve") << QStringList();
  QTest::newRow("some not") << QStringLiteral("Za\u017c\u00f3\u0142\u0107") << QStringLiteral("g\u0119\u015bl\u0105 \u0142")
                            << QStringList{QStringLiteral("\u017c"), QStringLiteral("\u0142"), QStringLiteral("\u0107"),
                                           QStringLiteral("\u0119"), QStringLiteral("\u015b"), QStringLiteral("\u0105")};
}

void TypingSessionTest::lostCharactersAreFoundBeforeStoring() {
  QFETCH(QString, title);
  QFETCH(QString, text);
  QFETCH(QStringList, lost);
  Window w;
  w.open(notes());
  w.add(title, text);
  NotesModel listed;
  listInto(listed, notes());
  const TypingSession::StoreCheck check = w.session.checkBeforeStoring(w.texts, listed);
  QCOMPARE(check.lostCharacters, lost);
  QVERIFY(!check.stale);
}

void TypingSessionTest::aStoredTypingIsRemovedAndNeverOffered() {
  {
    Window w;
    w.session.setKeepAfter(std::chrono::milliseconds(1));
    w.open(notes());
    w.add(QStringLiteral("Stored"), QStringLiteral("once"));
    QTRY_COMPARE(draftFiles().size(), 1);
    QVERIFY(settled(w.session.storing(TypingSession::StoreAs::NewNotes, w.texts, 4)).ok());
    QVERIFY(settled(DiskQueue::instance().run([path = notes(), texts = w.texts] {
                      return notesfile::appendpieces(path, texts.title, texts.text);
                    })).ok());
    QVERIFY(settled(w.session.stored()).ok());
    QVERIFY(!w.session.typing());
    QVERIFY(w.session.dropped().isEmpty());
    QCOMPARE(draftFiles(), QStringList());
  }
  Window next;
  next.open(notes());
  QVERIFY(next.session.dropped().isEmpty());
  QCOMPARE(titlesIn(notes()), (QStringList{"[1] A", "[1] B", "[1] C", "[1] Stored"}));
}

// A typing stored before it rested had no draft on disk: none is written
// to be marked, and none is left to remove. One that is then not stored is
// kept as any typing is.
void TypingSessionTest::aTypingNeverKeptIsStoredWithoutADraft() {
  Window w;
  w.open(notes());
  w.add(QStringLiteral("Quick"), QStringLiteral("saved at once"));
  QVERIFY(settled(w.session.storing(TypingSession::StoreAs::NewNotes, w.texts, 4)).ok());
  DiskQueue::instance().waitForIdle();
  QCOMPARE(draftFiles(), QStringList());
  QVERIFY(settled(w.session.notStored()).ok());
  QCOMPARE(draftFiles().size(), 1);
  QCOMPARE(w.session.unkept(), 0);
  const Draft kept = parseDraft(fixture::readAll(m_home->draftsOf(notes()) + QLatin1Char('/') + draftFiles().first()))
                         .drafts.value(0);
  QCOMPARE(kept.text, QStringLiteral("saved at once"));
  QVERIFY(!kept.storing);
}

// The child types a note, rests until it is kept, and stores it as the
// window does: the draft marked, the note added, the draft removed, each a
// job of the disk queue. It is killed at its n-th system call of a file
// change. Whatever n, the typing is then either in the notes file or
// offered by the next window, never both and never neither.
void TypingSessionTest::aKillAtAnyPointOfStoringLosesNothingAndDoublesNothing() {
  const QByteArray before = fixture::readAll(notes());
  bool sawOffered = false;
  bool sawStored = false;
  for (int n = 1;; ++n) {
    QVERIFY2(n < 200, "the child never got through");
    QVERIFY(fixture::writeAll(notes(), before));
    QVERIFY(QDir(m_home->state()).removeRecursively());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("JOTTERLY_STORING_CHILD"), notes());
    environment.insert(QStringLiteral("JOTTERLY_STORING_KILL_AT"), QString::number(n));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    const bool ranThrough = child.exitStatus() == QProcess::NormalExit;
    if (ranThrough)
      QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());

    const QStringList titles = titlesIn(notes());
    const int stored = int(titles.count(QStringLiteral("[1] Stored once")));
    bool offered = false;
    {
      Window next;
      next.open(notes());
      for (const Draft& draft : next.session.dropped())
        offered |= draft.text == QStringLiteral("never twice");
      QVERIFY(next.session.dropped().size() <= 1);
    }
    DiskQueue::instance().waitForIdle();
    const QString where = QStringLiteral("killed at call %1: ").arg(n);
    QVERIFY2(stored <= 1, qPrintable(where + QStringLiteral("stored twice")));
    QVERIFY2(stored == 1 || offered, qPrintable(where + QStringLiteral("the typing is lost")));
    QVERIFY2(!(stored == 1 && offered), qPrintable(where + QStringLiteral("a stored typing is offered again")));
    sawOffered |= offered;
    sawStored |= stored == 1;
    if (ranThrough)
      break;
  }
  QVERIFY(sawOffered);
  QVERIFY(sawStored);
}

static int storeAndBeKilledIn(const QString& notesFile, int killAt) {
  Window w;
  w.session.setKeepAfter(std::chrono::milliseconds(1));
  w.open(notesFile);
  w.add(QStringLiteral("Stored once"), QStringLiteral("never twice"));
  // Kept once the typing rests, as before any Save.
  const QString folder = durable::notesFileStateFolder(QStringLiteral("drafts"), notesFile).value_or(QString());
  QDeadlineTimer rest(10000);
  while ((w.session.unkept() != 0 || namesIn(folder, QStringLiteral("*.draft")).isEmpty()) && !rest.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if (rest.hasExpired())
    return 2;
  auto seen = std::make_shared<std::atomic<int>>(0);
  durable::sysio::setFaultHook([seen, killAt](durable::sysio::Call) {
    if (++*seen == killAt)
      ::kill(::getpid(), SIGKILL);
    return 0;
  });
  (void)w.session.storing(TypingSession::StoreAs::NewNotes, w.texts, 4);
  const Status added = settled(DiskQueue::instance().run(
      [notesFile, texts = w.texts] { return notesfile::appendpieces(notesFile, texts.title, texts.text); }));
  if (!added.ok())
    return 3;
  if (!settled(w.session.stored()).ok())
    return 4;
  return 0;
}

// Past the last call the kill was meant for, the child ends on its own: the fault hook goes only once
// the window is gone and the disk queue has finished what its end queued, so no job calls it mid-exit.
static int storeAndBeKilled(const QString& notesFile, int killAt) {
  const int outcome = storeAndBeKilledIn(notesFile, killAt);
  DiskQueue::instance().waitForIdle();
  durable::sysio::setFaultHook({});
  return outcome;
}

void TypingSessionTest::typingThatCannotBeKeptIsToldAndStaysRestorable_data() {
  fixture::addRefusalRows();
}

void TypingSessionTest::typingThatCannotBeKeptIsToldAndStaysRestorable() {
  QFETCH(fixture::Refusal::Kind, kind);
  std::optional<fixture::Refusal> refusal = fixture::Refusal::make(kind, m_home->state());
  if (!refusal)
    QSKIP("this folder cannot be made to refuse writes here (it takes root)");
  Window w;
  w.session.setKeepAfter(std::chrono::milliseconds(1));
  w.open(notes());
  QSignalSpy told(&w.session, &TypingSession::keepingChanged);
  w.add(QStringLiteral("Unkept"), QString(20000, QLatin1Char('u')));
  // While typing: the keep after the rest fails, and says why.
  QTRY_VERIFY(w.session.keepProblem().has_value());
  QCOMPARE(w.session.keepProblem()->reason, durable::systemReason(refusal->expected()));
  QCOMPARE(w.session.unkept(), 1);
  QVERIFY(told.count() > 0);

  const Status dropped = settled(w.session.drop());
  QVERIFY(!dropped.ok());
  QCOMPARE(dropped.error().reason, durable::systemReason(refusal->expected()));
  QCOMPARE(w.session.unkept(), 1);
  QCOMPARE(titlesOf(w.session.dropped()), QStringList{"Unkept"});  // restorable while the window lives
  // Asked again before the window closes: still not kept, and why.
  const Status again = settled(w.session.keepNow());
  QVERIFY(!again.ok());
  QCOMPARE(again.error().reason, durable::systemReason(refusal->expected()));
  QCOMPARE(w.session.unkept(), 1);

  // Once the folder takes writes, the next write keeps it too.
  refusal->undo();
  w.add(QStringLiteral("Later"), QStringLiteral("typed after"));
  QVERIFY(settled(w.session.drop()).ok());
  QCOMPARE(w.session.unkept(), 0);
  QVERIFY(!w.session.keepProblem());
  QCOMPARE(draftFiles().size(), 2);
}

void TypingSessionTest::withNoHomeTheSessionSaysItKeepsNothing() {
  qunsetenv("HOME");
  qunsetenv("XDG_STATE_HOME");
  Window w;
  w.open(notes());
  QVERIFY(w.session.cannotKeep().has_value());
  QCOMPARE(w.session.cannotKeep()->reason, QStringLiteral("there is no home folder to keep it in"));
  w.add(QStringLiteral("Nowhere"), QStringLiteral("to keep"));
  QVERIFY(!settled(w.session.drop()).ok());
  QCOMPARE(w.session.unkept(), 1);
  NotesModel listed;
  const auto restored = w.session.restore(w.session.dropped().first().id, listed);
  QVERIFY(restored);
  QCOMPARE(restored->draft.text, QStringLiteral("to keep"));
}

void TypingSessionTest::theFindFieldsState() {
  TypingSession session;
  FindState& find = session.find();
  QVERIFY(!find.setQuery(QStringLiteral("   ")));
  QVERIFY(!find.asksForNotes());
  QVERIFY(find.setQuery(QStringLiteral("mon")));
  find.setProblem(QStringLiteral("Could not read it."));
  QVERIFY(find.setQuery(QStringLiteral("mont bl")));
  QVERIFY(find.problem().isEmpty());  // a new query, a new search
  QVERIFY(find.isCurrent(QStringLiteral("mont bl")));
  QVERIFY(!find.isCurrent(QStringLiteral("mon")));  // the answer to what was typed before
  QCOMPARE(find.query(), QStringLiteral("mont bl"));
}

int main(int argc, char* argv[]) {
  fixture::usePrivateMounts();
  QCoreApplication app(argc, argv);
  if (const QString child = qEnvironmentVariable("JOTTERLY_STORING_CHILD"); !child.isEmpty())
    return storeAndBeKilled(child, qEnvironmentVariableIntValue("JOTTERLY_STORING_KILL_AT"));
  TypingSessionTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_typingsession.moc"
