#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace durable {

// What went wrong with a file, in words a user can act on.
struct Error {
  enum class Kind {
    Failure,  // the system refused or failed
    Changed,  // the file no longer holds what the change was about; nothing was written
    Busy,     // another program kept the file locked; nothing was written
  };

  QString operation;  // what was being done, e.g. "delete the note from"
  QString path;       // the file it was done to
  QString reason;     // the operating system's reason, e.g. "No space left on device"
  Kind kind = Kind::Failure;

  // "Could not delete the note from /home/ann/notes.jtf: No space left on device."
  QString message() const;
};

// The operating system's text for an errno value.
QString systemReason(int error);

// The outcome of an operation that gives no value. A change that took place
// but whose last flush to disk failed is a success with a warning: reporting
// it as a failure would invite the user to do it again.
class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  Status(Error failure) : m_failure(std::move(failure)) {}

  static Status doneWithWarning(Error warning) {
    Status status;
    status.m_warning = std::move(warning);
    return status;
  }

  bool ok() const { return !m_failure.has_value(); }
  const Error& error() const { return *m_failure; }
  // Only on success: what the system could not confirm.
  const std::optional<Error>& warning() const { return m_warning; }

 private:
  std::optional<Error> m_failure;
  std::optional<Error> m_warning;
};

// The outcome of an operation that gives a value.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_outcome(std::move(value)) {}
  Result(Error error) : m_outcome(std::move(error)) {}
  // A value with what the system could not confirm, as Status has it.
  Result(T value, std::optional<Error> warning) : m_outcome(std::move(value)), m_warning(std::move(warning)) {}

  bool ok() const { return std::holds_alternative<T>(m_outcome); }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<T>(m_outcome); }
  T& value() & { return std::get<T>(m_outcome); }
  // By value: a reference into a temporary Result would dangle once the
  // full expression ends, as in a range-for over f().value().member.
  T value() && { return std::get<T>(std::move(m_outcome)); }
  const Error& error() const { return std::get<Error>(m_outcome); }
  // Only on success: what the system could not confirm.
  const std::optional<Error>& warning() const { return m_warning; }
  // The outcome without its value.
  Status status() const {
    if (!ok())
      return error();
    return m_warning ? Status::doneWithWarning(*m_warning) : Status();
  }

 private:
  std::variant<T, Error> m_outcome;
  std::optional<Error> m_warning;
};

}  // namespace durable
