#pragma once

// Writes the files of an export into their folder. Each file is written
// whole under a scratch name beside it (".NAME.saving-XXXXXX") and renamed
// to its name, so a name never holds half a note; the folder's file system
// is flushed once at the end, as one flush per file (what a replacement file
// does) made an export of 32767 notes take minutes.

#include "error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace commandline {

class ExportWriter {
 public:
  // Opens the folder, making it (and the folders above it) where need be.
  [[nodiscard]] static durable::Result<ExportWriter> open(const QString& folder);

  ExportWriter(ExportWriter&& other) noexcept;
  ExportWriter& operator=(ExportWriter&&) = delete;
  ExportWriter(const ExportWriter&) = delete;
  ExportWriter& operator=(const ExportWriter&) = delete;
  ~ExportWriter();

  const QString& folder() const { return m_folder; }

  // Writes bytes as the file name in the folder, last changed at modified
  // (none: now).
  [[nodiscard]] durable::Status write(const QString& name, const QByteArray& bytes,
                                      const std::optional<QDateTime>& modified);

  // Flushes everything written to disk. The files are in place by then: a
  // flush that fails is a success with a warning.
  [[nodiscard]] durable::Status finish();

 private:
  ExportWriter(int fd, QString folder) : m_fd(fd), m_folder(std::move(folder)) {}

  int m_fd = -1;  // the folder
  QString m_folder;
};

}  // namespace commandline
