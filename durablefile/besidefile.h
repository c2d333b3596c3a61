#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>

namespace durable {

// A folder kept open for the calls on the names in it (sysio's *At calls)
// and for flushing its entries. Names are then reached from the folder, so
// only a name has to fit NAME_MAX, never the whole path PATH_MAX: a notes
// file at a path near PATH_MAX still has room for the files beside it.
class OpenFolder {
 public:
  enum class Use {
    Change,  // names are made and removed in it, and it is flushed
    Look,    // names in it are only looked at: needs no read permission
  };

  OpenFolder() = default;
  explicit OpenFolder(const QString& path, Use use = Use::Change);
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder();

  bool ok() const { return m_fd >= 0; }
  int error() const { return m_error; }  // the errno of a failed open
  int fd() const { return m_fd; }
  // The longest name the folder's file system takes (NAME_MAX on most).
  std::size_t nameMax() const;
  // Flushes the folder's entries to disk: 0 or an errno.
  int sync() const;

 private:
  int m_fd = -1;
  int m_error = 0;
};

// Where a file is: its folder, and its name there as the system spells it.
struct FileName {
  QString folder;
  QByteArray name;

  static FileName of(const QString& path);  // path absolute or relative
};

// The name of a hidden file that belongs to the file called name and lies
// beside it: "." + name + suffix, with room left for `reserve` bytes more
// (the random part of a scratch file). Where that would not fit nameMax, the
// end of name gives way to "~" and eight hexadecimal digits of a hash of the
// whole name, so the name stays unique and still begins like the file's own:
// it fits whenever the file's own name fits. The same name always gives the
// same result, on any machine.
QByteArray hiddenNameBeside(const QByteArray& name, QByteArrayView suffix, std::size_t reserve, std::size_t nameMax);

}  // namespace durable
