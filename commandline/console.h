#pragma once

// What every subcommand shares: its exit statuses, standard output written
// in large pieces, and messages on standard error.

#include "error.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace commandline {

// The exit statuses, as scripts tell them apart.
enum Exit : int {
  kDone = 0,
  kFailed = 1,     // a change refused or failed, a file that could not be read or written
  kWrongUsage = 2  // the command line itself is wrong
};

// Standard output, collected and written in pieces of at least 64 KiB: the
// listing of 32767 notes is some 1.5 MB, written a line at a time it would
// cost more system calls than the reading of the file.
class Output {
 public:
  Output();
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void append(const char* bytes, std::size_t size);
  void append(char c) { m_buffer.push_back(c); }
  void append(const QByteArray& bytes) { append(bytes.constData(), static_cast<std::size_t>(bytes.size())); }
  void append(const QString& text) { append(text.toUtf8()); }
  void appendNumber(long long value);
  // Writes what is collected; false (with errno) when the system refused.
  [[nodiscard]] bool flush();

 private:
  [[nodiscard]] bool write();

  std::string m_buffer;
  bool m_failed = false;
  int m_error = 0;
};

// "jotterly list: " and the message, on standard error.
void tell(const QString& command, const QString& message);
// Tells of the error and gives kFailed.
int failed(const QString& command, const durable::Error& error);
// Tells what is wrong with the command line, and where to read more, and
// gives kWrongUsage.
int wrongUsage(const QString& command, const QString& message);
// The end of a subcommand that wrote to standard output: kDone, or kFailed
// when the output could not be written (a full disk under a redirection).
int finish(const QString& command, Output& output);

}  // namespace commandline
