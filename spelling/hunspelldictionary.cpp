/*
 * Loads a pair of Hunspell files and checks words with them, converting between Qt strings and the
 * dictionary's character set. Loading looks at both files first, then builds the Hunspell object
 * and asks it for the character set, which decides whether converters are set up. After that a
 * word goes in through encoded(), and suggestions come back through decoded(). The converters are
 * kept from word to word and reset before each use.
 */
#include "hunspelldictionary.h"

#include "codepage.h"

#include <QFile>
#include <QRegularExpression>

#include <hunspell.hxx>

#include <cerrno>

namespace spelling {
namespace {

const QString kOperation = QStringLiteral("load the spelling dictionary");

// Opens the file to see that it can be read, and gives its first line.
durable::Result<QByteArray> firstLine(const QString& path) {
  QFile file(path);
  // Cleared so that a failed open that sets no errno is not reported with the reason of an older
  // call.
  errno = 0;
  if (!file.open(QIODevice::ReadOnly)) {
    const int error = errno;
    return durable::Error{kOperation, path, error ? durable::systemReason(error) : file.errorString()};
  }
  // The limit keeps a file without line breaks from being read whole into memory.
  return file.readLine(256);
}

}  // namespace

QByteArray converterName(const QString& hunspellEncoding) {
  const QString name = hunspellEncoding.trimmed();
  // Hunspell writes "ISO8859-1" as well as "ISO-8859-1", and names
  // Windows-1251 "microsoft-cp1251".
  static const QRegularExpression iso(QStringLiteral("^ISO[-_]?8859[-_](\\d+)$"),
                                      QRegularExpression::CaseInsensitiveOption);
  // The number is carried over: "ISO8859-15" becomes "ISO-8859-15".
  if (const QRegularExpressionMatch match = iso.match(name); match.hasMatch())
    return "ISO-8859-" + match.captured(1).toLatin1();
  if (name.compare(QLatin1String("microsoft-cp1251"), Qt::CaseInsensitive) == 0)
    return "windows-1251";
  return name.toLatin1();
}

durable::Result<std::shared_ptr<HunspellDictionary>> HunspellDictionary::load(const Dictionary& dictionary) {
  const auto affix = firstLine(dictionary.affix);
  if (!affix)
    return affix.error();
  const auto count = firstLine(dictionary.words);
  if (!count)
    return count.error();
  QByteArray countLine = count.value().trimmed();
  // A byte order mark before the digits would make toInt() fail on a good file.
  if (countLine.startsWith("\xEF\xBB\xBF"))
    countLine.remove(0, 3);
  bool isNumber = false;
  countLine.split(' ').first().toInt(&isNumber);
  if (!isNumber)
    return durable::Error{kOperation, dictionary.words, QStringLiteral("it does not begin with its count of words")};

  // The constructor is private, so std::make_shared could not call it.
  std::shared_ptr<HunspellDictionary> loaded(new HunspellDictionary);
  loaded->m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(dictionary.affix).constData(),
                                                  QFile::encodeName(dictionary.words).constData());
  loaded->m_encoding = QString::fromStdString(loaded->m_hunspell->get_dict_encoding());
  const QByteArray converter = converterName(loaded->m_encoding);
  loaded->m_utf8 = converter.compare("UTF-8", Qt::CaseInsensitive) == 0;
  // UTF-8 needs no converter: encoded() and decoded() then use QString's own conversions, and the
  // two members stay unset.
  if (!loaded->m_utf8) {
    loaded->m_encoder = QStringEncoder(converter.constData());
    loaded->m_decoder = QStringDecoder(converter.constData());
    if (!loaded->m_encoder.isValid() || !loaded->m_decoder.isValid())
      return durable::Error{kOperation, dictionary.affix,
                            QStringLiteral("its character set %1 is not one this program can read").arg(loaded->m_encoding)};
  }
  return loaded;
}

// Defined here, where Hunspell is a complete type, as the unique_ptr needs in order to delete it.
HunspellDictionary::~HunspellDictionary() = default;

std::optional<std::string> HunspellDictionary::encoded(const QString& word) {
  if (m_utf8)
    return word.toStdString();
  // Clears the error a former word may have left, which would make this one fail too.
  m_encoder.resetState();
  const QByteArray bytes = m_encoder.encode(word);
  // The conversion happens as the result becomes a QByteArray, so the error can be asked for only
  // after that. A Cyrillic letter for an ISO-8859-1 dictionary ends here.
  if (m_encoder.hasError())
    return std::nullopt;
  return bytes.toStdString();
}

QString HunspellDictionary::decoded(const std::string& word) {
  if (m_utf8)
    return QString::fromStdString(word);
  m_decoder.resetState();
  return m_decoder.decode(QByteArrayView(word.data(), qsizetype(word.size())));
}

bool HunspellDictionary::knows(const QString& word) {
  const std::optional<std::string> bytes = encoded(word);
  return bytes && m_hunspell->spell(*bytes);
}

QStringList HunspellDictionary::suggestions(const QString& word) {
  const std::optional<std::string> bytes = encoded(word);
  if (!bytes)
    return {};
  QStringList found;
  for (const std::string& suggestion : m_hunspell->suggest(*bytes)) {
    const QString text = decoded(suggestion);
    if (!text.isEmpty() && notesfile::codepage::holds(text))
      found.append(text);
  }
  return found;
}

void HunspellDictionary::add(const QString& word) {
  if (const std::optional<std::string> bytes = encoded(word))
    m_hunspell->add(*bytes);
}

void HunspellDictionary::remove(const QString& word) {
  if (const std::optional<std::string> bytes = encoded(word))
    m_hunspell->remove(*bytes);
}

}  // namespace spelling
