/*
 * Reads the user's own word list and adds words to it. Both start from the raw bytes of the file
 * and parse them the same way, and both take a missing file as an empty one. Adding uses the
 * parsed words just to see whether the word is there already, and writes the raw bytes back with a
 * line appended.
 */
#include "personaldictionary.h"

#include "replacementfile.h"
#include "userfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>

namespace spelling::personaldictionary {
namespace {

const QString kAddOperation = QStringLiteral("add the word to");

durable::Result<QByteArray> contents(const QString& path, const QString& operation) {
  QFile file(path);
  errno = 0;
  if (!file.open(QIODevice::ReadOnly)) {
    const int error = errno;
    if (error == ENOENT)
      return QByteArray();
    return durable::Error{operation, path, error ? durable::systemReason(error) : file.errorString()};
  }
  const QByteArray bytes = file.readAll();
  // readAll() gives what it got before an error. Without this check add() would write that part
  // back as if it were the whole file.
  if (file.error() != QFileDevice::NoError)
    return durable::Error{operation, path, file.errorString()};
  return bytes;
}

// The word on a line, without its line end and the spaces around it;
// nothing where the line is not UTF-8.
std::optional<QString> wordOn(QByteArrayView line) {
  // Stateless: a sequence cut short at the line's end is an error too.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(line);
  if (utf8.hasError())
    return std::nullopt;
  // This also takes off the "\r" of a Windows line end.
  return text.trimmed();
}

Words wordsOf(const QByteArray& bytes) {
  Words words;
  QByteArrayView rest(bytes);
  if (rest.startsWith("\xEF\xBB\xBF"))
    rest = rest.sliced(3);
  while (!rest.isEmpty()) {
    const qsizetype end = rest.indexOf('\n');
    // The last line may lack its line end: end is then -1, the line is all that is left, and rest
    // becomes empty, which ends the loop.
    const QByteArrayView line = end < 0 ? rest : rest.first(end);
    rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
    const std::optional<QString> word = wordOn(line);
    if (!word)
      ++words.unreadableLines;
    else if (!word->isEmpty() && !words.words.contains(*word))
      words.words.append(*word);
  }
  return words;
}

}  // namespace

QString file() {
  const std::optional<QString> config = durable::userConfigFolder();
  return config ? *config + QStringLiteral("/words.dic") : QString();
}

durable::Result<Words> read(const QString& path) {
  const auto bytes = contents(path, QStringLiteral("read the personal dictionary"));
  if (!bytes)
    return bytes.error();
  return wordsOf(bytes.value());
}

durable::Status add(const QString& path, const QString& word) {
  auto bytes = contents(path, kAddOperation);
  if (!bytes)
    return bytes.error();
  QByteArray kept = bytes.value();
  if (wordsOf(kept).words.contains(word))
    return {};
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    return durable::Error{kAddOperation, path, QStringLiteral("its folder cannot be made")};
  // Without this, adding "dog" to a file that ends in "cat" with no line end would make the one
  // word "catdog".
  if (!kept.isEmpty() && !kept.endsWith('\n'))
    kept += '\n';
  kept += word.toUtf8() + '\n';
  // A file of the user's own keeps its permissions; a new one gets the
  // usual ones.
  std::optional<durable::ReplacementFile::Identity> identity;
  struct ::stat info {};
  // stat() fails where there is no file yet, and identity then stays empty.
  if (::stat(QFile::encodeName(path).constData(), &info) == 0)
    identity = durable::ReplacementFile::identityOf(info);
  auto replacement = durable::ReplacementFile::create(path, kAddOperation, identity);
  if (!replacement)
    return replacement.error();
  if (durable::Status appended = replacement.value().append(kept.constData(), kept.size()); !appended.ok())
    return appended;
  return replacement.value().commit();
}

}  // namespace spelling::personaldictionary
