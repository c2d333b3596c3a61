#pragma once

#include "besidefile.h"
#include "error.h"

#include <QByteArray>
#include <QString>

namespace durable {

// Changes made in place in a file, safe across a crash or a power cut. Before
// a change writes into the file, the bytes it will overwrite and the file's
// length go to a journal beside it, which is flushed with its folder; then
// the file is changed and flushed; then the journal is removed and the folder
// flushed. Whatever moment a crash picks, the file is either untouched, or
// changed with no journal left, or beside a whole journal from which its old
// contents come back: whoever opens the file next rolls that journal back
// (rollBackLeftover), under the file's exclusive lock.
//
// The journal is ".NAME.journal" beside the file, NAME cut and hashed where
// that would be too long (hiddenNameBeside), so that any copy of the program
// on any machine that opens the file finds it. It is reached from its folder,
// so it fits wherever the file's own name fits. Its layout, little-endian:
//
//   "JTFUNDO1"  8 bytes
//   old length  8  the file's length before the change
//   reach       8  the longest the change makes the file while it runs
//   extents     each: offset 8, size 8, then that many of the old bytes
//   length      8  the journal's own length, this field and the next two
//                  included
//   CRC-32      4  of every byte before it
//   "DONE"      4
//
// A journal that does not end so is torn: a crash came while it was being
// written, before the file was touched, and it is removed without being
// applied. So is one that cannot be about the file as it is (longer than
// the change could make it, or kept bytes beyond the old length): the file
// was put in place since by another program. A file of that name that does
// not even begin like a journal is not one and is left alone.
class RollbackJournal {
 public:
  // Starts the journal of a change to file (the resolved path; shownPath
  // names it in messages), which is open as fd under its exclusive lock and
  // is oldLength bytes long, and which the change makes at most reach long.
  // The journal gets the file's permission bits, and its owner may always
  // read and write it.
  static Result<RollbackJournal> begin(const QString& file, const QString& shownPath, const QString& operation, int fd,
                                       qint64 oldLength, qint64 reach);

  RollbackJournal(RollbackJournal&& other) noexcept;
  RollbackJournal& operator=(RollbackJournal&&) = delete;
  RollbackJournal(const RollbackJournal&) = delete;
  RollbackJournal& operator=(const RollbackJournal&) = delete;
  // Removes a journal not yet sealed, since the file is untouched then; a
  // sealed one not finished nor undone stays for the next opening.
  ~RollbackJournal();

  // Keeps the file's bytes [offset, offset + size) as they are now, before
  // they are written over; only bytes inside the old length.
  Status keep(qint64 offset, qint64 size);
  // Ends the journal and flushes it and the folder. Only from then on may
  // the file be written.
  Status seal();
  // Once the file is changed and flushed: removes the journal, which makes
  // the change. A failing flush of the folder after that is a success with
  // a warning. When the journal cannot be removed, the change is undone
  // (undo()) and the failure given.
  Status finish();
  // The change failed: puts the kept bytes and the old length back, flushes
  // the file and removes the journal. Where that fails too, the journal
  // stays, and the next opening rolls the file back.
  Status undo();

  enum class Leftover {
    None,        // there was none
    RolledBack,  // the file holds its contents from before the change again
    Discarded,   // torn, or not about this file: removed, the file untouched
  };
  // Rolls back a journal that a change which did not finish left beside the
  // file, through fd: open for writing, under the file's exclusive lock.
  static Result<Leftover> rollBackLeftover(const QString& file, const QString& shownPath, const QString& operation,
                                           int fd);

  // Removes a journal that outlived its file (the file was removed since):
  // one left there would be applied to a new file made under that name.
  // Called where no file of that name is, before one is put there.
  static Status removeOrphan(const QString& file, const QString& shownPath, const QString& operation);

  enum class Found { None, Torn, Whole };
  // What lies beside the file, for a reader under the shared lock (no
  // change can be under way then): a whole journal means the file must be
  // rolled back before it is read; a torn one leaves it as it was.
  static Result<Found> inspect(const QString& file, const QString& shownPath, const QString& operation);

  // The journal's name beside a file of that name.
  static QByteArray nameFor(const QByteArray& fileName, std::size_t nameMax);

 private:
  enum class State { Writing, Sealed, Closed };

  RollbackJournal(OpenFolder folder, QByteArray name, int journalFd, int fileFd, QString shownPath, QString operation,
                  qint64 oldLength);
  Error failure(int error) const;
  Status flushBuffer();
  void close();

  OpenFolder m_folder;
  QByteArray m_name;
  int m_journalFd = -1;
  int m_fileFd = -1;  // the file's, not ours to close
  QString m_shownPath;
  QString m_operation;
  qint64 m_oldLength = 0;
  qint64 m_written = 0;   // bytes of the journal on disk
  QByteArray m_pending;   // bytes of the journal not yet written
  quint32 m_crc = 0;
  State m_state = State::Writing;
};

}  // namespace durable
