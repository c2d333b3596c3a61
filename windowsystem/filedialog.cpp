#include "filedialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QList>
#include <QQueue>
#include <QStandardPaths>

namespace windowsystem {
namespace {

struct Script {
  QQueue<std::optional<QString>> answers;
  QList<CommonDialog::Use> uses;
  bool useQtDialog = false;
};

Script& script() {
  static Script instance;
  return instance;
}

// The folder an open dialog starts in when its file name gives none: the
// one asked for, else the user's documents folder (or the home folder where
// there is none), rather than the working folder a desktop start leaves.
QString openStartFolder(const QString& asked) {
  if (!asked.isEmpty() && QFileInfo(asked).isDir())
    return asked;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir())
    return documents;
  return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

}  // namespace

CommonDialog::CommonDialog(QWidget* owner) : QObject(owner), m_owner(owner) {
  setObjectName(QStringLiteral("CommonDialog1"));
}

QString CommonDialog::qtNameFilter(const QString& filter) {
  const qsizetype bar = filter.indexOf(QLatin1Char('|'));
  if (bar < 0)
    return filter;
  const QString description = filter.left(bar);
  const QString pattern = filter.mid(bar + 1);
  // Qt reads the patterns from the last parentheses and, with
  // HideNameFilterDetails, shows what stands before them, so the description
  // is shown as given even where it holds parentheses of its own.
  return description + QLatin1String(" (") + pattern + QLatin1Char(')');
}

QStringList CommonDialog::qtNameFilters(const QString& filters) {
  QStringList parts = filters.split(QLatin1Char('|'));
  QStringList qt;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    qt << qtNameFilter(parts[i] + QLatin1Char('|') + parts[i + 1]);
  if (parts.size() % 2 == 1 && !parts.last().isEmpty())
    qt << parts.last();
  return qt;
}

QString CommonDialog::filterExtension(const QString& filter) {
  const qsizetype bar = filter.indexOf(QLatin1Char('|'));
  const QString pattern = bar < 0 ? QString() : filter.mid(bar + 1).trimmed();
  if (!pattern.startsWith(QLatin1String("*.")))
    return QString();
  const QString extension = pattern.mid(2);
  for (const QChar c : extension)
    if (!c.isLetterOrNumber())
      return QString();
  return extension;
}

QString CommonDialog::withDefaultExtension(const QString& path, const QString& extension) {
  const QFileInfo chosen(path);
  if (extension.isEmpty() || !chosen.suffix().isEmpty() || chosen.exists() || chosen.isSymLink() ||
      chosen.fileName().isEmpty() || path.endsWith(QLatin1Char('.')))
    return path;
  return path + QLatin1Char('.') + extension;
}

std::optional<QString> CommonDialog::showOpen(const QString& moreFilters, const QString& startFolder) {
  return show(Form::Open, moreFilters, startFolder);
}

std::optional<QString> CommonDialog::showSave() { return show(Form::Save); }

std::optional<QString> CommonDialog::show(Form form, const QString& moreFilters, const QString& startFolder) {
  Script& queued = script();
  const QString start = form == Form::Open ? openStartFolder(startFolder) : startFolder;
  if (!queued.answers.isEmpty()) {
    queued.uses.append(Use{form, m_filter, m_flags, m_fileName, moreFilters, start});
    std::optional<QString> answer = queued.answers.dequeue();
    if (answer)
      m_fileName = *answer;
    return answer;
  }

  QFileDialog& dialog = *this->dialog();
  // Everything a use sets is set anew: nothing stays from the last one.
  dialog.setAcceptMode(form == Form::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(form == Form::Open && (m_flags & kFileMustExist) ? QFileDialog::ExistingFile
                                                                      : QFileDialog::AnyFile);
  QFileDialog::Options options = QFileDialog::HideNameFilterDetails;
  if (!(m_flags & kOverwritePrompt))
    options |= QFileDialog::DontConfirmOverwrite;
  if (queued.useQtDialog)
    options |= QFileDialog::DontUseNativeDialog;
  dialog.setOptions(options);
  dialog.setNameFilters(m_filter.isEmpty() ? QStringList()
                                           : QStringList{qtNameFilter(m_filter)} + qtNameFilters(moreFilters));
  const QFileInfo previous(m_fileName);
  if (!m_fileName.isEmpty() && previous.isAbsolute())
    dialog.setDirectory(previous.absolutePath());
  else if (!start.isEmpty() && QFileInfo(start).isDir())
    dialog.setDirectory(start);
  dialog.selectFile(m_fileName.isEmpty() ? QString() : previous.fileName());
  emit aboutToShow(&dialog);
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty())
    return std::nullopt;
  m_fileName = chosen.first();
  // Added here rather than by QFileDialog's default suffix, which the
  // desktop's own dialogs may ignore and which Qt's adds whatever filter is
  // chosen: a name typed under "All Files" is meant as typed.
  // Qt's own dialog names the chosen filter as it shows it, without the
  // pattern that HideNameFilterDetails leaves out; the desktop's dialogs
  // give the filter as set.
  const QString selected = dialog.selectedNameFilter();
  const bool setFilterChosen = !m_filter.isEmpty() && (selected == qtNameFilter(m_filter) ||
                                                       selected == m_filter.left(m_filter.indexOf(QLatin1Char('|'))));
  if (form == Form::Open && setFilterChosen)
    m_fileName = withDefaultExtension(m_fileName, filterExtension(m_filter));
  return m_fileName;
}

QFileDialog* CommonDialog::dialog() {
  if (!m_dialog)
    m_dialog = new QFileDialog(m_owner);
  return m_dialog;
}

void CommonDialog::queueAnswer(std::optional<QString> answer) { script().answers.enqueue(std::move(answer)); }

int CommonDialog::queuedAnswers() { return static_cast<int>(script().answers.size()); }

void CommonDialog::clearQueuedAnswers() {
  script().answers.clear();
  script().uses.clear();
}

QList<CommonDialog::Use> CommonDialog::takeUses() { return std::exchange(script().uses, {}); }

void CommonDialog::setUseQtDialog(bool useQtDialog) { script().useQtDialog = useQtDialog; }

}  // namespace windowsystem
