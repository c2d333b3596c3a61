/*
 * Runs a private cupsd as a child process and drives it with the CUPS command line tools and
 * client library. The constructor lays out the folders, start() writes the configuration into
 * them, launches the scheduler and polls until it reports that it is running; queues are added
 * after that. The socket in the temporary folder is the one address that the tools, the library
 * and the polling share. Jobs are read back through the library, documents and logs straight from
 * the folder.
 */
#include "cupsserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cups/cups.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <csignal>

namespace {

const QStringList kAdminFolders = {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")};
const QString kDriver = QStringLiteral("/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd");

// Looks in the admin folders first, which are often not on a normal user's PATH, then on PATH
// itself. Empty when neither has the tool.
QString findTool(const QString& name) {
  const QString found = QStandardPaths::findExecutable(name, kAdminFolders);
  return found.isEmpty() ? QStandardPaths::findExecutable(name) : found;
}

bool writeFile(const QString& path, const QString& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

}  // namespace

CupsServer::CupsServer() {
  // The scheduler runs its filters as the user lp, who must reach the spool.
  ::chmod(QFile::encodeName(m_folder.path()).constData(), 0755);
  QDir folder(m_folder.path());
  for (const char* name : {"config", "client", "spool", "spool/tmp", "state", "cache", "log"})
    folder.mkpath(QString::fromLatin1(name));
}

CupsServer::~CupsServer() { stop(); }

// LPDEST and PRINTER are removed because CUPS lets them override the server's default queue, which
// addQueue() sets.
void CupsServer::useInThisProcess() const {
  qputenv("CUPS_SERVER", QFile::encodeName(socketPath()));
  qputenv("CUPS_SERVERROOT", QFile::encodeName(path("client")));
  qputenv("HOME", QFile::encodeName(path("client")));
  qunsetenv("LPDEST");
  qunsetenv("PRINTER");
}

QString CupsServer::socketPath() const { return path("cups.sock"); }

bool CupsServer::start(QString* whyNot) {
  if (isRunning())
    return true;
  const QString cupsd = findTool(QStringLiteral("cupsd"));
  if (cupsd.isEmpty()) {
    *whyNot = QStringLiteral("cupsd is not installed");
    return false;
  }
  if (!QFileInfo::exists(kDriver)) {
    *whyNot = kDriver + QStringLiteral(" is missing");
    return false;
  }
  const QString everyone = QStringLiteral("  Order allow,deny\n  Allow all\n");
  // The second argument fills all three %2 places, so that the root, the admin pages and the
  // default policy admit everyone. The two Preserve settings keep what spooledDocuments() and
  // waitForJobs() read after a job is done, and abort-job ends a failing job instead of leaving it
  // waiting.
  const QString server = QStringLiteral(
                             "Listen %1\n"
                             "LogLevel warn\n"
                             "Browsing No\n"
                             "WebInterface No\n"
                             "DefaultAuthType None\n"
                             "PreserveJobFiles Yes\n"
                             "PreserveJobHistory Yes\n"
                             "ErrorPolicy abort-job\n"
                             "<Location />\n%2</Location>\n"
                             "<Location /admin>\n%2</Location>\n"
                             "<Policy default>\n  <Limit All>\n  %2  </Limit>\n</Policy>\n")
                             .arg(socketPath(), everyone);
  const QString files = QStringLiteral(
                            "ServerRoot %1\n"
                            "RequestRoot %2\n"
                            "TempDir %2/tmp\n"
                            "StateDir %3\n"
                            "CacheDir %4\n"
                            "ErrorLog %5/error_log\n"
                            "AccessLog %5/access_log\n"
                            "PageLog %5/page_log\n"
                            "FileDevice Yes\n"
                            "SystemGroup root\n")
                            .arg(path("config"), path("spool"), path("state"), path("cache"), path("log"));
  if (!writeFile(path("config/cupsd.conf"), server) || !writeFile(path("config/cups-files.conf"), files)) {
    *whyNot = QStringLiteral("cannot write the configuration in ") + m_folder.path();
    return false;
  }

  m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
  // Runs in the child before cupsd is executed. The kernel then sends SIGTERM when the thread that
  // started it dies, which covers a crash that skips the destructor.
  m_cupsd.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  // -f keeps cupsd in the foreground; otherwise it would fork away and m_cupsd would lose track of
  // it.
  m_cupsd.start(cupsd, {"-f", "-c", path("config/cupsd.conf"), "-s", path("config/cups-files.conf")});
  if (!m_cupsd.waitForStarted(5000)) {
    *whyNot = QStringLiteral("cupsd does not start: ") + m_cupsd.errorString();
    return false;
  }
  // A started process may not be listening yet, so lpstat is asked again and again. A query under
  // way at the deadline may still take its own five seconds.
  const QDeadlineTimer deadline(15000);
  while (!deadline.hasExpired()) {
    // A scheduler that has exited ends the wait at once, with its output and log as the reason.
    if (m_cupsd.state() != QProcess::Running) {
      *whyNot = QStringLiteral("cupsd cannot run here: ") + QString::fromLocal8Bit(m_cupsd.readAll()) + errorLog();
      return false;
    }
    QProcess status;
    status.start(findTool(QStringLiteral("lpstat")), {"-h", socketPath(), "-r"});
    if (status.waitForFinished(5000) && status.readAllStandardOutput().contains("scheduler is running"))
      return true;
    QThread::msleep(50);
  }
  *whyNot = QStringLiteral("cupsd does not answer on ") + socketPath() + QStringLiteral(": ") + errorLog();
  stop();
  return false;
}

void CupsServer::stop() {
  if (m_cupsd.state() == QProcess::NotRunning)
    return;
  thaw();  // a frozen scheduler would hold the end signal until killed
  m_cupsd.terminate();
  // The scheduler gets ten seconds to end by itself before it is killed, so this call may block
  // for up to fifteen.
  if (!m_cupsd.waitForFinished(10000)) {
    m_cupsd.kill();
    m_cupsd.waitForFinished(5000);
  }
}

bool CupsServer::isRunning() const { return m_cupsd.state() == QProcess::Running; }

void CupsServer::freeze() {
  if (isRunning())
    ::kill(pid_t(m_cupsd.processId()), SIGSTOP);
}

// A stopped process still counts as running for QProcess, so the check passes for a frozen
// scheduler.
void CupsServer::thaw() {
  if (isRunning())
    ::kill(pid_t(m_cupsd.processId()), SIGCONT);
}

// True only for a normal exit with code 0 within 15 seconds. whyNot may be null here. A tool that
// overruns is killed when its QProcess is destroyed on return.
bool CupsServer::runTool(const QString& tool, const QStringList& arguments, QString* whyNot) const {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(findTool(tool), QStringList{"-h", socketPath()} + arguments);
  const bool finished = process.waitForFinished(15000);
  if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
    return true;
  if (whyNot)
    *whyNot = tool + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(" failed: ") +
              (finished ? QString::fromLocal8Bit(process.readAll()) : process.errorString());
  return false;
}

bool CupsServer::addQueue(const QString& name, QString* whyNot) {
  const QString device = QStringLiteral("file://") + queueOutput(name);
  // -E after -p enables the queue and makes it accept jobs; before -p it would ask for encryption
  // instead. The second call runs only if the first succeeded.
  return runTool(QStringLiteral("lpadmin"),
                 {"-p", name, "-E", "-v", device, "-P", kDriver, "-o", "media=A4", "-o", "printer-error-policy=abort-job"},
                 whyNot) &&
         runTool(QStringLiteral("lpadmin"), {"-d", name}, whyNot);
}

bool CupsServer::setAcceptingJobs(const QString& name, bool accepting, QString* whyNot) {
  return runTool(accepting ? QStringLiteral("cupsaccept") : QStringLiteral("cupsreject"), {name}, whyNot);
}

// Asks at least once, even with a timeout of 0. When the time is over, the last list is returned
// with its unfinished jobs.
QList<CupsServer::Job> CupsServer::waitForJobs(int timeoutMs) const {
  const QByteArray server = QFile::encodeName(socketPath());
  const QDeadlineTimer deadline(timeoutMs);
  QList<Job> jobs;
  do {
    jobs.clear();
    // Each round makes a new connection and waits at most five seconds for it. Failing that, the
    // result is an empty list, just as for a server without jobs.
    http_t* connection = httpConnect2(server.constData(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000,
                                      nullptr);
    if (!connection)
      return jobs;
    cups_job_t* found = nullptr;
    const int count = cupsGetJobs2(connection, &found, nullptr, 0, CUPS_WHICHJOBS_ALL);
    bool busy = false;
    for (int i = 0; i < count; ++i) {
      jobs.append(Job{found[i].id, int(found[i].state)});
      // Job states are ordered: pending, held, processing and stopped (3 to 6) come before
      // canceled (7), so 5 keeps the loop going and 9 does not.
      busy = busy || found[i].state < IPP_JSTATE_CANCELED;
    }
    cupsFreeJobs(count, found);
    httpClose(connection);
    if (!busy)
      return jobs;
    QThread::msleep(50);
  } while (!deadline.hasExpired());
  return jobs;
}

QStringList CupsServer::spooledDocuments() const {
  QStringList documents;
  const QDir spool(path("spool"));
  // The spool also holds control files, whose names start with c. Document names carry the
  // zero-padded job number, as in d00002-001, so sorting by name follows the order of the jobs.
  for (const QString& name : spool.entryList({"d*"}, QDir::Files, QDir::Name))
    documents << spool.filePath(name);
  return documents;
}

QString CupsServer::queueOutput(const QString& name) const { return path(name + QStringLiteral(".out")); }

// Empty when the log cannot be opened, for instance before the scheduler has written one.
QString CupsServer::errorLog() const {
  QFile log(path("log/error_log"));
  if (!log.open(QIODevice::ReadOnly))
    return QString();
  return QString::fromLocal8Bit(log.readAll());
}
