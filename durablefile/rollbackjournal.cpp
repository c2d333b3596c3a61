/*
 * Writes undo journals for files changed in place, and reads and applies them again. A change runs
 * begin, keep for the ranges it will overwrite, seal, then its own writes into the file, and last
 * finish, or undo where it failed. Journal bytes gather in m_pending and go out in blocks, while
 * m_written and m_crc follow them, so seal can end the journal without rereading it. For
 * leftovers, readJournal judges what lies under the journal's name, and rollBackLeftover hands a
 * whole one that fits the file to applyJournal, which undo uses too. m_state tells the destructor
 * and undo what is left to do.
 */
#include "rollbackjournal.h"

#include "sysio.h"

#include <QFile>

#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace durable {
namespace {

// Part of the format on disk: with another magic, journals already lying beside files would be
// taken for foreign files, left alone, and would make begin() fail with EEXIST.
constexpr char kMagic[] = "JTFUNDO1";
constexpr char kEnd[] = "DONE";
constexpr qint64 kMagicSize = 8;
constexpr qint64 kHeaderSize = 24;  // magic, old length, reach
constexpr qint64 kExtentHeaderSize = 16;
constexpr qint64 kTrailerSize = 16;  // length, CRC-32, "DONE"
constexpr char kSuffix[] = ".journal";
// Bytes gathered before a write to the journal, and the block the kept bytes
// are copied back in.
constexpr qint64 kBlock = qint64(1) << 20;

// Low byte first whatever the machine's own order: 258 in 4 bytes becomes 02 01 00 00.
void putNumber(QByteArray& out, quint64 value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

quint64 numberAt(const char* in, int bytes) {
  quint64 value = 0;
  // Starts at the highest byte, so each shift makes room for the next lower one. The cast to
  // unsigned char matters: a plain char of 0xFF may be negative and would set all the higher bits
  // of value.
  for (int i = bytes - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}

// Carries a running CRC on over more bytes. Starting from 0, the result does not depend on how the
// bytes are split, so the blocks read back need not match the blocks written.
quint32 crcOf(quint32 crc, const char* bytes, qint64 size) {
  return static_cast<quint32>(::crc32_z(crc, reinterpret_cast<const Bytef*>(bytes), static_cast<z_size_t>(size)));
}

// Reads exactly size bytes at offset: 0, an errno, or EIO where the file
// ends before them (another program shortened it).
int readExactly(int fd, char* buffer, qint64 size, qint64 offset) {
  qint64 done = 0;
  while (done < size) {
    const ssize_t got = sysio::pread(fd, buffer + done, static_cast<size_t>(size - done), offset + done);
    if (got < 0)
      return errno;
    if (got == 0)
      return EIO;
    done += got;
  }
  return 0;
}

int writeExactly(int fd, const char* bytes, qint64 size, qint64 offset) {
  qint64 done = 0;
  while (done < size) {
    const ssize_t put = sysio::pwrite(fd, bytes + done, static_cast<size_t>(size - done), offset + done);
    if (put < 0)
      return errno;
    // A write that takes nothing without an error would loop here forever; it is reported as a
    // full disk.
    if (put == 0)
      return ENOSPC;
    done += put;
  }
  return 0;
}

// What a journal file holds, once read through.
struct Reading {
  // The difference decides what happens to the file under the journal's name: rollBackLeftover()
  // and removeOrphan() remove a torn one but leave alone one that is not a journal.
  enum class Verdict { NotAJournal, Torn, Whole } verdict = Verdict::NotAJournal;
  qint64 oldLength = 0;
  qint64 reach = 0;
  qint64 extentsEnd = 0;  // where the trailer begins
  // To be looked at before verdict, which may already say Torn when a later read fails; taking
  // that for a torn journal would delete one that may be whole.
  int error = 0;          // a read that failed: nothing is known
};

// Judges the file in steps: the magic, the smallest possible size, the length and end mark in the
// trailer, then the CRC over the contents. The other fields are filled in only once all of these
// hold.
Reading readJournal(int fd) {
  Reading reading;
  struct ::stat info {};
  if (sysio::fstat(fd, &info) != 0) {
    reading.error = errno;
    return reading;
  }
  if (!S_ISREG(info.st_mode))
    return reading;
  const qint64 size = info.st_size;
  char head[kHeaderSize] = {};
  const qint64 headSize = std::min(size, kHeaderSize);
  if (const int error = readExactly(fd, head, headSize, 0); error != 0) {
    reading.error = error;
    return reading;
  }
  // Compares only as many bytes as there are, so a file cut off within the magic still counts as a
  // torn journal. An empty one does too: that is what a crash between begin() and the first write
  // leaves.
  if (std::memcmp(head, kMagic, static_cast<std::size_t>(std::min(headSize, kMagicSize))) != 0)
    return reading;  // some other file under the name
  reading.verdict = Reading::Verdict::Torn;
  if (size < kHeaderSize + kTrailerSize)
    return reading;
  char trailer[kTrailerSize];
  if (const int error = readExactly(fd, trailer, kTrailerSize, size - kTrailerSize); error != 0) {
    reading.error = error;
    return reading;
  }
  if (static_cast<qint64>(numberAt(trailer, 8)) != size || std::memcmp(trailer + 12, kEnd, 4) != 0)
    return reading;
  QByteArray block(static_cast<qsizetype>(kBlock), Qt::Uninitialized);
  quint32 crc = 0;
  // All but the CRC itself and the end mark, 4 bytes each; the length field is covered. A journal
  // without extents has 24 + 16 = 40 bytes, of which 32 are checked.
  const qint64 checked = size - 8;
  for (qint64 at = 0; at < checked;) {
    const qint64 chunk = std::min(kBlock, checked - at);
    if (const int error = readExactly(fd, block.data(), chunk, at); error != 0) {
      reading.error = error;
      return reading;
    }
    crc = crcOf(crc, block.constData(), chunk);
    at += chunk;
  }
  if (crc != static_cast<quint32>(numberAt(trailer + 8, 4)))
    return reading;
  reading.oldLength = static_cast<qint64>(numberAt(head + 8, 8));
  reading.reach = static_cast<qint64>(numberAt(head + 16, 8));
  reading.extentsEnd = size - kTrailerSize;
  reading.verdict = Reading::Verdict::Whole;
  return reading;
}

// Whether every extent of a whole journal lies inside the old length: one
// that does not is no journal of a change of this program's.
bool extentsFit(int fd, const Reading& reading, int* error) {
  for (qint64 at = kHeaderSize; at < reading.extentsEnd;) {
    char header[kExtentHeaderSize];
    if (at + kExtentHeaderSize > reading.extentsEnd)
      return false;
    if ((*error = readExactly(fd, header, kExtentHeaderSize, at)) != 0)
      return false;
    const auto offset = static_cast<qint64>(numberAt(header, 8));
    const auto size = static_cast<qint64>(numberAt(header + 8, 8));
    // A number with its top bit set turns negative in the cast and is refused. Subtracting instead
    // of adding offset and size avoids an overflow: with an old length of 100, offset 90 and size
    // 20 fail because 20 > 10.
    if (offset < 0 || size < 0 || offset > reading.oldLength || size > reading.oldLength - offset ||
        size > reading.extentsEnd - at - kExtentHeaderSize)
      return false;
    at += kExtentHeaderSize + size;
  }
  return true;
}

// Puts the kept bytes back into the file and cuts it to its old length, then
// flushes it: 0 or an errno.
int applyJournal(int journalFd, const Reading& reading, int fileFd) {
  QByteArray block(static_cast<qsizetype>(kBlock), Qt::Uninitialized);
  for (qint64 at = kHeaderSize; at < reading.extentsEnd;) {
    char header[kExtentHeaderSize];
    if (const int error = readExactly(journalFd, header, kExtentHeaderSize, at); error != 0)
      return error;
    const auto offset = static_cast<qint64>(numberAt(header, 8));
    const auto size = static_cast<qint64>(numberAt(header + 8, 8));
    at += kExtentHeaderSize;
    for (qint64 done = 0; done < size;) {
      const qint64 chunk = std::min(kBlock, size - done);
      if (const int error = readExactly(journalFd, block.data(), chunk, at + done); error != 0)
        return error;
      if (const int error = writeExactly(fileFd, block.constData(), chunk, offset + done); error != 0)
        return error;
      done += chunk;
    }
    at += size;
  }
  struct ::stat now {};
  if (sysio::fstat(fileFd, &now) != 0)
    return errno;
  // Cuts off what the change added, or restores the length where the file is now shorter.
  if (now.st_size != reading.oldLength && sysio::ftruncate(fileFd, reading.oldLength) != 0)
    return errno;
  if (sysio::fdatasync(fileFd) != 0)
    return errno;
  return 0;
}

QString inTheWay(const QByteArray& name) {
  return QStringLiteral("the file %1 beside it is in the way of its journal").arg(QFile::decodeName(name));
}

}  // namespace

QByteArray RollbackJournal::nameFor(const QByteArray& fileName, std::size_t nameMax) {
  return hiddenNameBeside(fileName, kSuffix, 0, nameMax);
}

Result<RollbackJournal> RollbackJournal::begin(const QString& file, const QString& shownPath, const QString& operation,
                                               int fd, qint64 oldLength, qint64 reach) {
  const FileName where = FileName::of(file);
  OpenFolder folder(where.folder);
  if (!folder.ok())
    return Error{operation, shownPath, systemReason(folder.error())};
  QByteArray name = nameFor(where.name, folder.nameMax());
  struct ::stat info {};
  if (sysio::fstat(fd, &info) != 0)
    return Error{operation, shownPath, systemReason(errno)};
  // O_EXCL never takes over a file already there, which might be a journal still needed. Opened
  // for reading too, because undo() reads the kept bytes back through this descriptor.
  const int journalFd = sysio::openAt(folder.fd(), name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (journalFd < 0)
    return Error{operation, shownPath, errno == EEXIST ? inTheWay(name) : systemReason(errno)};
  // Made only once the open has succeeded: from here on an early return lets the destructor remove
  // the journal, which must not happen to a file that was there before.
  RollbackJournal journal(std::move(folder), std::move(name), journalFd, fd, shownPath, operation, oldLength);
  // Who may read the notes may read what the journal keeps of them, and no
  // one else.
  if (sysio::fchmod(journalFd, (info.st_mode & 0666) | 0600) != 0)
    return journal.failure(errno);
  journal.m_pending.reserve(static_cast<qsizetype>(kBlock + kBlock / 8));
  journal.m_pending.append(kMagic, kMagicSize);
  putNumber(journal.m_pending, static_cast<quint64>(oldLength), 8);
  putNumber(journal.m_pending, static_cast<quint64>(reach), 8);
  return journal;
}

RollbackJournal::RollbackJournal(OpenFolder folder, QByteArray name, int journalFd, int fileFd, QString shownPath,
                                 QString operation, qint64 oldLength)
    : m_folder(std::move(folder)),
      m_name(std::move(name)),
      m_journalFd(journalFd),
      m_fileFd(fileFd),
      m_shownPath(std::move(shownPath)),
      m_operation(std::move(operation)),
      m_oldLength(oldLength) {}

// Leaves other without a descriptor and Closed, so its destructor neither closes nor removes the
// journal that now belongs here.
RollbackJournal::RollbackJournal(RollbackJournal&& other) noexcept
    : m_folder(std::move(other.m_folder)),
      m_name(std::move(other.m_name)),
      m_journalFd(std::exchange(other.m_journalFd, -1)),
      m_fileFd(other.m_fileFd),
      m_shownPath(std::move(other.m_shownPath)),
      m_operation(std::move(other.m_operation)),
      m_oldLength(other.m_oldLength),
      m_written(other.m_written),
      m_pending(std::move(other.m_pending)),
      m_crc(other.m_crc),
      m_state(std::exchange(other.m_state, State::Closed)) {}

RollbackJournal::~RollbackJournal() {
  if (m_state == State::Writing)
    sysio::unlinkAt(m_folder.fd(), m_name.constData());
  close();
}

void RollbackJournal::close() {
  if (m_journalFd >= 0)
    sysio::close(std::exchange(m_journalFd, -1));
}

Error RollbackJournal::failure(int error) const { return Error{m_operation, m_shownPath, systemReason(error)}; }

// The CRC moves on before the write, so after a failure it no longer matches m_written: the
// journal cannot be continued and has to be given up.
Status RollbackJournal::flushBuffer() {
  m_crc = crcOf(m_crc, m_pending.constData(), m_pending.size());
  if (const int error = writeExactly(m_journalFd, m_pending.constData(), m_pending.size(), m_written); error != 0)
    return failure(error);
  m_written += m_pending.size();
  // Unlike a fresh QByteArray, this keeps the reserved room for the next block.
  m_pending.resize(0);
  return {};
}

// The extent's header goes in before its bytes are read, so a failure leaves half an extent and
// the journal must not be sealed. As the first call, keep(0, 1.5 MiB) fills the buffer to 24 + 16
// bytes and 1 MiB, writes that out, and leaves the last 0.5 MiB pending for the next call or
// seal().
Status RollbackJournal::keep(qint64 offset, qint64 size) {
  putNumber(m_pending, static_cast<quint64>(offset), 8);
  putNumber(m_pending, static_cast<quint64>(size), 8);
  for (qint64 done = 0; done < size;) {
    const qint64 chunk = std::min(kBlock, size - done);
    const qsizetype mark = m_pending.size();
    m_pending.resize(mark + static_cast<qsizetype>(chunk));
    if (const int error = readExactly(m_fileFd, m_pending.data() + mark, chunk, offset + done); error != 0)
      return failure(error);
    done += chunk;
    if (m_pending.size() >= kBlock) {
      if (Status flushed = flushBuffer(); !flushed.ok())
        return flushed;
    }
  }
  return {};
}

Status RollbackJournal::seal() {
  // The length counts the whole trailer, this field included, and is added before the CRC is taken
  // so that the CRC covers it. With nothing kept it is 0 + 24 + 16 = 40.
  putNumber(m_pending, static_cast<quint64>(m_written + m_pending.size() + kTrailerSize), 8);
  m_crc = crcOf(m_crc, m_pending.constData(), m_pending.size());
  putNumber(m_pending, m_crc, 4);
  m_pending.append(kEnd, 4);
  if (const int error = writeExactly(m_journalFd, m_pending.constData(), m_pending.size(), m_written); error != 0)
    return failure(error);
  m_written += m_pending.size();
  m_pending = QByteArray();
  if (sysio::fdatasync(m_journalFd) != 0)
    return failure(errno);
  // The folder too: a journal whose name is not on disk is no journal
  // after a power cut, and the file is about to be written.
  if (const int error = m_folder.sync(); error != 0)
    return failure(error);
  // Set only when journal and folder are both flushed. After any earlier failure the state is
  // still Writing, so undo() does nothing and the destructor removes the journal.
  m_state = State::Sealed;
  return {};
}

Status RollbackJournal::finish() {
  // The removal is the moment the change becomes final, so the file's new contents must be on disk
  // before this call.
  if (sysio::unlinkAt(m_folder.fd(), m_name.constData()) != 0) {
    // The journal would take the change back at the next opening: better
    // to take it back now and say so.
    const int error = errno;
    (void)undo();
    return failure(error);
  }
  m_state = State::Closed;
  close();
  if (const int error = m_folder.sync(); error != 0) {
    return Status::doneWithWarning(
        Error{QStringLiteral("confirm that the change is safely on disk for"), m_shownPath, systemReason(error)});
  }
  return {};
}

Status RollbackJournal::undo() {
  if (m_state != State::Sealed) {
    // Nothing was written into the file yet.
    return {};
  }
  Reading reading;
  reading.verdict = Reading::Verdict::Whole;
  reading.oldLength = m_oldLength;
  // Once sealed, m_written includes the trailer. One extent of 100 bytes gives 24 + 16 + 100 + 16
  // = 156 bytes, and the extents end at 140.
  reading.extentsEnd = m_written - kTrailerSize;
  if (const int error = applyJournal(m_journalFd, reading, m_fileFd); error != 0)
    return failure(error);
  // Put back and on disk: the journal has done its work.
  if (sysio::unlinkAt(m_folder.fd(), m_name.constData()) != 0)
    return failure(errno);
  m_state = State::Closed;
  close();
  (void)m_folder.sync();  // a journal back after a power cut puts back the same bytes
  return {};
}

Result<RollbackJournal::Leftover> RollbackJournal::rollBackLeftover(const QString& file, const QString& shownPath,
                                                                    const QString& operation, int fd) {
  const auto failed = [&](int error) { return Error{operation, shownPath, systemReason(error)}; };
  const FileName where = FileName::of(file);
  const OpenFolder folder(where.folder);
  if (!folder.ok())
    return failed(folder.error());
  const QByteArray name = nameFor(where.name, folder.nameMax());
  // O_NONBLOCK keeps a named pipe under this name from blocking the open; readJournal() then turns
  // it down as not a regular file. A symbolic link fails with ELOOP and counts as no journal.
  const int journalFd = sysio::openAt(folder.fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (journalFd < 0)
    return errno == ENOENT || errno == ELOOP ? Result<Leftover>(Leftover::None) : Result<Leftover>(failed(errno));
  struct Closer {
    int fd;
    ~Closer() { sysio::close(fd); }
  } closer{journalFd};

  const Reading reading = readJournal(journalFd);
  if (reading.error != 0)
    return failed(reading.error);
  if (reading.verdict == Reading::Verdict::NotAJournal)
    return Leftover::None;
  bool applies = reading.verdict == Reading::Verdict::Whole;
  if (applies) {
    struct ::stat now {};
    if (sysio::fstat(fd, &now) != 0)
      return failed(errno);
    int error = 0;
    // With a reach of 150, a file of 200 bytes cannot come from this change, so the journal is
    // dropped and the file left as it is.
    applies = now.st_size <= reading.reach && extentsFit(journalFd, reading, &error);
    if (error != 0)
      return failed(error);
  }
  if (applies) {
    if (const int error = applyJournal(journalFd, reading, fd); error != 0)
      return failed(error);
  }
  if (sysio::unlinkAt(folder.fd(), name.constData()) != 0)
    return failed(errno);
  // Should the removal not reach the disk, the same journal comes back and
  // puts back the same bytes: no harm.
  (void)folder.sync();
  return applies ? Leftover::RolledBack : Leftover::Discarded;
}

Status RollbackJournal::removeOrphan(const QString& file, const QString& shownPath, const QString& operation) {
  const auto failed = [&](int error) { return Error{operation, shownPath, systemReason(error)}; };
  const FileName where = FileName::of(file);
  const OpenFolder folder(where.folder);
  if (!folder.ok())
    return folder.error() == ENOENT ? Status() : Status(failed(folder.error()));
  const QByteArray name = nameFor(where.name, folder.nameMax());
  const int journalFd = sysio::openAt(folder.fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (journalFd < 0)
    return errno == ENOENT || errno == ELOOP ? Status() : Status(failed(errno));
  const Reading reading = readJournal(journalFd);
  sysio::close(journalFd);
  if (reading.error != 0)
    return failed(reading.error);
  if (reading.verdict == Reading::Verdict::NotAJournal)
    return {};
  if (sysio::unlinkAt(folder.fd(), name.constData()) != 0)
    return failed(errno);
  // A failure here counts, unlike in rollBackLeftover(): a journal that came back after a power
  // cut could be applied to a new file of this name.
  if (const int error = folder.sync(); error != 0)
    return failed(error);
  return {};
}

Result<RollbackJournal::Found> RollbackJournal::inspect(const QString& file, const QString& shownPath,
                                                         const QString& operation) {
  const auto failed = [&](int error) { return Error{operation, shownPath, systemReason(error)}; };
  const FileName where = FileName::of(file);
  const OpenFolder folder(where.folder, OpenFolder::Use::Look);
  if (!folder.ok())
    return failed(folder.error());
  const QByteArray name = nameFor(where.name, folder.nameMax());
  struct ::stat info {};
  if (sysio::statAt(folder.fd(), name.constData(), &info) != 0)
    return errno == ENOENT ? Result<Found>(Found::None) : Result<Found>(failed(errno));
  if (!S_ISREG(info.st_mode))
    return Found::None;
  const int journalFd = sysio::openAt(folder.fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  // The journal may have gone since the stat above, which is the same as none.
  if (journalFd < 0)
    return errno == ENOENT ? Result<Found>(Found::None) : Result<Found>(failed(errno));
  const Reading reading = readJournal(journalFd);
  sysio::close(journalFd);
  if (reading.error != 0)
    return failed(reading.error);
  switch (reading.verdict) {
    case Reading::Verdict::NotAJournal:
      return Found::None;
    case Reading::Verdict::Torn:
      return Found::Torn;
    case Reading::Verdict::Whole:
      break;
  }
  // Says only that the journal is intact. Whether it fits the file is checked by
  // rollBackLeftover(), which may still discard it.
  return Found::Whole;
}

}  // namespace durable
