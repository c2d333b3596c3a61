#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QWidget;
class QFileDialog;

namespace windowsystem {

// The one file dialog the main window uses for opening a notes file, for
// Save File As and for the web page. Its filter, flags and file name stay set
// from one use to the next, and Cancel comes back as no path.
//
// The program shows the platform's dialog, the same one each time: Qt's
// dialog keeps its state (last folders, sidebar) in its settings file, with
// a flush, whenever a dialog goes, and the window's thread should not wait
// for that after every use; kept, it writes them once, as the window ends.
// A test can queue answers instead: while answers are queued, each use takes
// the next one and shows nothing.
class CommonDialog : public QObject {
  Q_OBJECT

 public:
  // Flags of the dialog, as the callers set them.
  static constexpr int kOverwritePrompt = 0x2;    // ask before replacing a file
  static constexpr int kHideReadOnly = 0x4;       // no read-only check box (there never is one here)
  static constexpr int kFileMustExist = 0x1000;   // the open form accepts only existing files

  enum class Form { Open, Save };

  explicit CommonDialog(QWidget* owner);

  void setFlags(int flags) { m_flags = flags; }
  int flags() const { return m_flags; }

  // "description|pattern": the dialog shows the description exactly as given
  // and lists the files the pattern after the bar matches.
  void setFilter(const QString& filter) { m_filter = filter; }
  QString filter() const { return m_filter; }

  void setFileName(const QString& name) { m_fileName = name; }
  QString fileName() const { return m_fileName; }

  // The chosen path, or nothing on Cancel. The open form can offer more
  // "description|pattern" filters after the set one, and starts in a folder
  // where the file name gives none: the one given, else the user's documents
  // folder. In the open form, a new name typed without an extension while
  // the set filter is chosen gets that filter's extension (a set filter of
  // one "*.ext" pattern), as the files it lists have; the save form adds
  // none.
  std::optional<QString> showOpen(const QString& moreFilters = QString(), const QString& startFolder = QString());
  std::optional<QString> showSave();

  // The extension a set filter of one "*.ext" pattern gives, else empty.
  static QString filterExtension(const QString& filter);
  // path, with the extension added when it names no existing file and has
  // none of its own.
  static QString withDefaultExtension(const QString& path, const QString& extension);

  // Qt's own name filter for a "description|pattern" filter.
  static QString qtNameFilter(const QString& filter);
  // Qt's name filters for "description|pattern|description|pattern...".
  static QStringList qtNameFilters(const QString& filters);

  // Tests: the next uses answer with these (a path, or nothing for Cancel).
  static void queueAnswer(std::optional<QString> answer);
  static int queuedAnswers();
  static void clearQueuedAnswers();
  // Tests: the form of each use that took a queued answer, with the settings
  // it was shown with.
  struct Use {
    Form form;
    QString filter;
    int flags;
    QString fileName;
    QString moreFilters;
    QString startFolder;  // where the dialog would start: the folder given, or the documents folder
  };
  static QList<Use> takeUses();

  // Tests: use Qt's own dialog widget instead of the platform's.
  static void setUseQtDialog(bool useQtDialog);

 signals:
  // Emitted with the dialog about to be shown, so a test can drive it.
  void aboutToShow(QFileDialog* dialog);

 private:
  std::optional<QString> show(Form form, const QString& moreFilters = QString(), const QString& startFolder = QString());

  QFileDialog* dialog();

  QWidget* m_owner;
  QFileDialog* m_dialog = nullptr;  // made at its first use, a child of the owner
  int m_flags = 0;
  QString m_filter;
  QString m_fileName;
};

}  // namespace windowsystem
