// The finder's query and search against a naive check: each record's title
// and text folded byte by byte from what each byte stands for (its small
// letter, then the base letter of a letter with marks), and each word of the
// query looked for in them as a plain substring. The finder's fold of each
// byte is held to the same rule once, at the start.
//
// The input is an option byte, the query in UTF-8 up to the first line feed,
// and the notes file after it. The option byte chooses the number of
// threads, and whether the search is also made as typing makes it: from the
// matches of the query without its last character.

#include "codepage.h"
#include "fold.h"
#include "query.h"
#include "scratchfile.h"
#include "search.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using finder::Query;

constexpr qsizetype kRecord = 10052;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "search differs from the naive check: %s\n", what.c_str());
  std::abort();
}

// Worked out per character, not from the finder's table: the small letter
// where the code page has it, then for a letter made of an ASCII letter and
// marks that letter; ø, which Unicode does not take apart, is o with a
// stroke.
std::array<char, 256> naiveFolds() {
  std::array<char, 256> folds{};
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    QString character = notesfile::codepage::decode(&byte, 1);
    const QString lower = character.toLower();
    if (notesfile::codepage::holds(lower) && lower.size() == 1)
      character = lower;
    const QString parts = character.normalized(QString::NormalizationForm_D);
    bool marksOnly = parts.size() > 1;
    for (qsizetype i = 1; i < parts.size(); ++i)
      marksOnly = marksOnly && parts[i].isMark();
    if (marksOnly && parts[0].unicode() < 0x80)
      character = parts.left(1);
    if (character == QStringLiteral("\u00F8"))
      character = QStringLiteral("o");
    folds[b] = notesfile::codepage::encode(character)[0];
  }
  return folds;
}

QByteArray folded(QByteArray bytes) {
  static const std::array<char, 256> folds = naiveFolds();
  for (char& byte : bytes)
    byte = folds[static_cast<quint8>(byte)];
  return bytes;
}

// The records the query matches, read the plain way, with what a search
// tells of each (see finder::Matches): its content's length without the
// fill of spaces, and where each of the query's words, in the order given,
// is first found, in the content or else in the title (after the content's
// 10000 places).
finder::Matches naiveMatches(const QByteArray& file, const Query& query, const QList<QByteArray>& order) {
  finder::Matches found;
  if (query.matchesNothing())
    return found;
  found.words = order;
  for (qsizetype position = 1; (position - 1) * kRecord < file.size(); ++position) {
    QByteArray record = file.mid((position - 1) * kRecord, kRecord);
    record.append(QByteArray(kRecord - record.size(), '\0'));
    const auto num = static_cast<qint16>(static_cast<quint8>(record[0]) | (static_cast<quint8>(record[1]) << 8));
    if (num <= 0)
      continue;
    const QByteArray content = folded(record.mid(12, 10000));
    const QByteArray title = folded(record.mid(10012, 40));
    QList<quint16> firsts;
    for (const QByteArray& word : order) {
      const qsizetype inContent = content.indexOf(word);
      const qsizetype inTitle = title.indexOf(word);
      if (inContent >= 0)
        firsts.append(static_cast<quint16>(inContent));
      else if (inTitle >= 0)
        firsts.append(static_cast<quint16>(10000 + inTitle));
      else
        break;
    }
    if (firsts.size() < order.size())
      continue;
    qsizetype end = 10000;
    while (end > 0 && record[12 + end - 1] == ' ')
      --end;
    found.positions.append(static_cast<int>(position));
    found.contentEnds.append(static_cast<quint16>(end));
    found.firsts.append(firsts);
  }
  return found;
}

// A query of code page characters only folds each word as the naive check
// folds its bytes; the query keeps the words no other word holds.
void queryFoldsAsTheNotes(const QString& text, const Query& query) {
  if (!notesfile::codepage::holds(text))
    return;
  QList<QByteArray> words;
  QString word;
  for (const QChar character : text + QLatin1Char(' ')) {
    if (!character.isSpace()) {
      word += character;
    } else if (!word.isEmpty()) {
      words.append(folded(notesfile::codepage::encode(word)));
      word.clear();
    }
  }
  if (query.matchesNothing())
    fail("a query of code page characters matches nothing");
  for (const QByteArray& kept : query.words()) {
    if (!words.contains(kept))
      fail("the query asks for a word that was not typed: " + kept.toStdString());
  }
  for (const QByteArray& typed : words) {
    bool held = false;
    for (const QByteArray& kept : query.words())
      held = held || kept.contains(typed);
    if (!held)
      fail("the query lost the word " + typed.toStdString());
  }
}

// What a search gave against the naive check's answer. The search may look
// for the words in an order of its own; it gives them in that order.
void check(const finder::Matches& searched, const QByteArray& file, const Query& query, const char* which) {
  const std::string search = which;
  QList<QByteArray> order = searched.words, asked = query.words();
  if (query.matchesNothing() && order.isEmpty())
    order = asked;
  QList<QByteArray> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  std::sort(asked.begin(), asked.end());
  if (sorted != asked)
    fail(search + " looked for other words than the query's");
  const finder::Matches expected = naiveMatches(file, query, order);
  if (searched.positions != expected.positions)
    fail(search + " found " + std::to_string(searched.positions.size()) + " notes, the naive check " +
         std::to_string(expected.positions.size()));
  if (searched.contentEnds != expected.contentEnds)
    fail(search + " gave other ends of the contents");
  if (searched.firsts != expected.firsts)
    fail(search + " found a word first at another place");
}

QString g_path;

finder::Matches searched(const Query& query, const finder::Matches* candidates, int threads) {
  finder::SearchOptions options;
  options.threads = threads;
  auto found = finder::search(g_path, query, candidates, {}, options);
  if (!found)
    fail("the search failed: " + found.error().message().toStdString());
  if (found.value().abandoned)
    fail("the search was abandoned");
  return found.value().matches;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The finder's table, byte by byte, once; the inputs then try the search.
  const std::array<char, 256> folds = naiveFolds();
  for (int b = 0; b < 256; ++b) {
    if (finder::fold::byte(static_cast<std::uint8_t>(b)) != static_cast<std::uint8_t>(folds[b]))
      fail("byte " + std::to_string(b) + " folds to " + std::to_string(finder::fold::byte(static_cast<std::uint8_t>(b))) +
           ", the naive fold to " + std::to_string(static_cast<std::uint8_t>(folds[b])));
  }
  g_path = fuzzsupport::scratchFile(QStringLiteral("notes.jtf"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const quint8 options = data[0];
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  const qsizetype lineEnd = rest.indexOf('\n');
  const QString text = QString::fromUtf8(rest.left(lineEnd < 0 ? 0 : lineEnd));
  const QByteArray file = lineEnd < 0 ? rest : rest.sliced(lineEnd + 1);
  {
    QFile notes(g_path);
    if (!notes.open(QIODevice::WriteOnly | QIODevice::Truncate) || notes.write(file) != file.size())
      fail("the notes file could not be written");
  }
  const int threads = 1 + options % 4;
  const Query query = Query::parse(text);
  queryFoldsAsTheNotes(text, query);

  check(searched(query, nullptr, threads), file, query, "the search");

  // As typing searches: from the matches of the query one character shorter.
  if ((options & 0x10) && !text.isEmpty()) {
    const Query earlier = Query::parse(QStringView(text).chopped(1));
    if (query.narrows(earlier)) {
      const finder::Matches before = searched(earlier, nullptr, threads);
      check(before, file, earlier, "the shorter query's search");
      check(searched(query, &before, threads), file, query, "the search from the shorter query's matches");
    }
  }
  return 0;
}
