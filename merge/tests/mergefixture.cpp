/*
 * Builds notes from short words, packs them into numbered fixed-size records and writes them as a
 * file, then reads such a file back into notes and words. Tests state what a file holds as a line
 * like "a b' c +x" and compare the line they get back. The word survives the round trip because it
 * is stored in the note's text, while date and title come from its bare form. The in-memory form
 * goes through the same record encoding as the files, so identities and marks are computed from
 * the same bytes.
 */
#include "mergefixture.h"

#include "noterec.h"
#include "recordlayout.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace fixture {

using namespace notesfile::layout;

namespace {

// The date a word's note carries: the same for b, b' and b''.
QString baseWord(const QString& word) {
  QString bare = word;
  if (bare.startsWith(QLatin1Char('+')))
    bare.remove(0, 1);
  // One leading plus and every closing quote go: "+x" gives "x" and "b''" gives "b".
  while (bare.endsWith(QLatin1Char('\'')))
    bare.chop(1);
  return bare;
}

}  // namespace

Note note(const QString& word) {
  const QString bare = baseWord(word);
  Note n;
  // A date of its own per word, as short dates go: "d-" and the word.
  n.date = QStringLiteral("d-") + bare;
  n.title = QStringLiteral("Note ") + bare;
  // The text keeps the word whole, marks included, so b and b' share date and title but differ in
  // identity.
  n.text = QStringLiteral("text of ") + word;
  return n;
}

QList<Note> notes(const QString& words) {
  QList<Note> all;
  for (const QString& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    all.append(note(word));
  return all;
}

// Drops the first 8 characters without checking them, so it fits only notes made by note().
QString wordOf(const Note& n) { return n.text.mid(QStringLiteral("text of ").size()); }

QString wordsOf(const QList<Note>& all) {
  QStringList words;
  for (const Note& n : all)
    words << wordOf(n);
  return words.join(QLatin1Char(' '));
}

QByteArray record(qint16 num, const Note& n) {
  QByteArray bytes(kRecordSize, '\0');
  notesfile::noterec rec;
  rec.num = num;
  rec.created = n.date;
  rec.title = n.title;
  rec.content = n.text;
  notesfile::encodeRecord(rec, bytes.data());
  return bytes;
}

bool writeNotes(const QString& path, const QList<Note>& all) {
  QByteArray bytes;
  // Nums start at 1 and are 16-bit, so a list may hold at most 32767 notes.
  for (int i = 0; i < all.size(); ++i)
    bytes += record(static_cast<qint16>(i + 1), all[i]);
  return writeAll(path, bytes);
}

QList<Note> readNotes(const QString& path, bool* numbered) {
  const QByteArray bytes = readAll(path);
  QList<Note> all;
  bool inOrder = bytes.size() % qsizetype(kRecordSize) == 0;
  for (qsizetype at = 0, position = 1; at + qsizetype(kRecordSize) <= bytes.size(); at += kRecordSize, ++position) {
    const notesfile::noterec rec = notesfile::decodeRecord(bytes.constData() + at);
    // Checked before the skip below, so a record with a num of 0 or less also makes the file count
    // as misnumbered.
    inOrder = inOrder && rec.num == position;
    if (rec.num <= 0)
      continue;
    all.append(Note{notesfile::withoutTrailingSpaces(rec.created), notesfile::withoutTrailingSpaces(rec.title),
                    notesfile::withoutTrailingSpaces(rec.content)});
  }
  if (numbered)
    *numbered = inOrder;
  return all;
}

QString wordsIn(const QString& path) { return wordsOf(readNotes(path)); }

merge::FileNotes fileNotes(const QList<Note>& all) {
  merge::FileNotes file;
  for (int i = 0; i < all.size(); ++i) {
    const QByteArray bytes = record(static_cast<qint16>(i + 1), all[i]);
    file.ids.push_back(merge::recordIdentity(bytes.constData()));
    file.marks.push_back(merge::noteMark(bytes.constData()));
    // Every note here has a num above 0, so positions run 1, 2, 3 without gaps. The stamp keeps
    // its default, as there is no file.
    file.positions.push_back(i + 1);
    auto& label = file.labels.emplace_back();
    std::memcpy(label.data(), bytes.constData() + kCreatedOffset, kCreatedSize);
    std::memcpy(label.data() + kCreatedSize, bytes.constData() + kTitleOffset, kTitleSize);
  }
  return file;
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  // A file that can't be opened reads as empty, so a missing file and an empty one compare equal.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
  // A new file renamed into place, as the program and the sync engines
  // replace a file: another inode, whatever the clock's tick.
  const QString scratch = path + QStringLiteral(".fixture");
  QFile file(scratch);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    return false;
  // Closing flushes what is still buffered, so the file is complete before it takes the name.
  file.close();
  // The C rename replaces an existing target, which QFile::rename refuses to do.
  return ::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(path).constData()) == 0;
}

QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace fixture
