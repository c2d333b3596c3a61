/*
 * Packs the fields a listing needs from a record into one key of 52 bytes, num, created and title
 * in that order, and decodes them to text only when asked. A file's stamp is built from its stat
 * data and compared field by field, and a listing gives its notes as parallel lists of texts and
 * positions.
 */
#include "codepage.h"
#include "notesfile.h"

#include <sys/stat.h>

#include <cstring>

namespace notesfile {

using namespace layout;

namespace {

// Where created and title lie in a listed key.
constexpr std::size_t kKeyCreated = kNumSize;
// 2 + 10 = 12, so the title fills bytes 12 to 51 of the key.
constexpr std::size_t kKeyTitle = kNumSize + kCreatedSize;

}  // namespace

std::array<char, ListedNote::kKeySize> listedKey(const char* record) {
  std::array<char, ListedNote::kKeySize> key;
  std::memcpy(key.data(), record + kNumOffset, kNumSize);
  std::memcpy(key.data() + kKeyCreated, record + kCreatedOffset, kCreatedSize);
  std::memcpy(key.data() + kKeyTitle, record + kTitleOffset, kTitleSize);
  return key;
}

qint16 ListedNote::num() const { return recordNum(key.data()); }

// Created and title lie side by side in the key, so one decode covers all 50 bytes.
QString ListedNote::entryText() const {
  return codepage::decode(key.data() + kKeyCreated, static_cast<qsizetype>(kCreatedSize + kTitleSize));
}

QString ListedNote::created() const { return codepage::decode(key.data() + kKeyCreated, kCreatedSize); }

QString ListedNote::title() const { return codepage::decode(key.data() + kKeyTitle, kTitleSize); }

FileStamp FileStamp::of(const struct ::stat& info) {
  return FileStamp{info.st_dev, info.st_ino, static_cast<qint64>(info.st_size), info.st_mtim};
}

// The nanoseconds can tell apart two writes within one second that leave the size the same.
bool FileStamp::operator==(const FileStamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

QStringList NoteListing::texts() const {
  QStringList all;
  all.reserve(static_cast<qsizetype>(notes.size()));
  for (const ListedNote& note : notes)
    all.append(note.entryText());
  return all;
}

QList<int> NoteListing::positions() const {
  QList<int> all;
  all.reserve(static_cast<qsizetype>(notes.size()));
  for (const ListedNote& note : notes)
    all.append(note.position);
  return all;
}

}  // namespace notesfile
