#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace notesfile {

// What went wrong with a notes file, in words a user can act on.
struct Error {
  QString operation;  // what was being done, e.g. "delete the note from"
  QString path;       // the file it was done to
  QString reason;     // the operating system's reason, e.g. "No space left on device"

  // "Could not delete the note from /home/ann/notes.jtf: No space left on device."
  QString message() const;
};

// The operating system's text for an errno value.
QString systemReason(int error);

// The outcome of an operation that gives no value: no error means it worked.
using Status = std::optional<Error>;

// The outcome of an operation that gives a value.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_outcome(std::move(value)) {}
  Result(Error error) : m_outcome(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(m_outcome); }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<T>(m_outcome); }
  T& value() & { return std::get<T>(m_outcome); }
  T&& value() && { return std::get<T>(std::move(m_outcome)); }
  const Error& error() const { return std::get<Error>(m_outcome); }

 private:
  std::variant<T, Error> m_outcome;
};

}  // namespace notesfile
