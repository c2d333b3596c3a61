/*
 * Gathers a subcommand's output in a buffer and writes it to standard output in large pieces,
 * while messages go straight to standard error. Output keeps the first write failure and drops
 * whatever is appended later, so callers need not check each append. They end with finish(), which
 * flushes, tells of a failure and chooses the exit status.
 */
#include "console.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

namespace commandline {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

}  // namespace

Output::Output() { m_buffer.reserve(2 * kPiece); }

// A failure here goes untold, which is why finish() has to come first.
Output::~Output() { (void)flush(); }

void Output::append(const char* bytes, std::size_t size) {
  m_buffer.append(bytes, size);
  if (m_buffer.size() >= kPiece)
    (void)write();
}

void Output::appendNumber(long long value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars has room for any.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  m_buffer.append(digits, static_cast<std::size_t>(end - digits));
}

bool Output::write() {
  std::size_t done = 0;
  while (!m_failed && done < m_buffer.size()) {
    const ssize_t put = ::write(STDOUT_FILENO, m_buffer.data() + done, m_buffer.size() - done);
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0) {
      m_failed = true;
      m_error = put < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  m_buffer.clear();
  return !m_failed;
}

bool Output::flush() {
  const bool written = write();
  // The failed write may lie many appends back, so its reason is put back for finish() to read.
  errno = m_error;
  return written;
}

void tell(const QString& command, const QString& message) {
  const QByteArray line = (QStringLiteral("jotterly %1: %2\n").arg(command, message)).toUtf8();
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
  std::fflush(stderr);
}

int failed(const QString& command, const durable::Error& error) {
  tell(command, error.message());
  return kFailed;
}

int wrongUsage(const QString& command, const QString& message) {
  tell(command, message + QStringLiteral(" (see jotterly %1 --help)").arg(command));
  return kWrongUsage;
}

int finish(const QString& command, Output& output) {
  if (output.flush())
    return kDone;
  tell(command, QStringLiteral("Could not write to standard output: %1.").arg(durable::systemReason(errno)));
  return kFailed;
}

}  // namespace commandline
