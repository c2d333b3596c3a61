#include "filedialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QList>
#include <QQueue>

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

std::optional<QString> CommonDialog::showOpen(const QString& moreFilters, const QString& startFolder) {
  return show(Form::Open, moreFilters, startFolder);
}

std::optional<QString> CommonDialog::showSave() { return show(Form::Save); }

std::optional<QString> CommonDialog::show(Form form, const QString& moreFilters, const QString& startFolder) {
  Script& queued = script();
  if (!queued.answers.isEmpty()) {
    queued.uses.append(Use{form, m_filter, m_flags, m_fileName, moreFilters, startFolder});
    std::optional<QString> answer = queued.answers.dequeue();
    if (answer)
      m_fileName = *answer;
    return answer;
  }

  QFileDialog dialog(m_owner);
  dialog.setAcceptMode(form == Form::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(form == Form::Open && (m_flags & kFileMustExist) ? QFileDialog::ExistingFile
                                                                      : QFileDialog::AnyFile);
  QFileDialog::Options options = QFileDialog::HideNameFilterDetails;
  if (!(m_flags & kOverwritePrompt))
    options |= QFileDialog::DontConfirmOverwrite;
  if (queued.useQtDialog)
    options |= QFileDialog::DontUseNativeDialog;
  dialog.setOptions(options);
  if (!m_filter.isEmpty())
    dialog.setNameFilters(QStringList{qtNameFilter(m_filter)} + qtNameFilters(moreFilters));
  const QFileInfo previous(m_fileName);
  if (!m_fileName.isEmpty() && previous.isAbsolute())
    dialog.setDirectory(previous.absolutePath());
  else if (!startFolder.isEmpty() && QFileInfo(startFolder).isDir())
    dialog.setDirectory(startFolder);
  if (!m_fileName.isEmpty())
    dialog.selectFile(previous.fileName());
  emit aboutToShow(&dialog);
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty())
    return std::nullopt;
  m_fileName = chosen.first();
  return m_fileName;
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
