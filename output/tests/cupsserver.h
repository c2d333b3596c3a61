#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A CUPS scheduler of the test's own: its own folder with its configuration,
// spool and logs, reached only through a local socket in that folder, so it
// neither needs nor touches the system's printing. Submitted documents stay
// in the spool folder after their jobs are done, for the test to read.
//
// The CUPS client library settles on its server at first use, so a test
// program makes the server and calls useInThisProcess() in main(), before
// the QApplication and before anything asks for a printer. The scheduler is
// stopped when the object goes, however the test ends, and when the test
// program dies.
class CupsServer {
 public:
  struct Job {
    int id = 0;
    int state = 0;  // ipp_jstate_t: 9 completed, 8 aborted, 7 canceled
  };

  CupsServer();
  ~CupsServer();
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  // Points this process's printing, and every program it starts, at this
  // server alone: the socket, a client configuration of its own (so no
  // system-wide or user default printer gets in the way, HOME included).
  void useInThisProcess() const;

  // Starts the scheduler and waits until it answers. False, with the reason,
  // where cupsd cannot run here.
  bool start(QString* whyNot);
  void stop();
  bool isRunning() const;
  // Freezes the running scheduler (SIGSTOP) and lets it go on (SIGCONT): a
  // server that takes connections and requests but answers none.
  void freeze();
  void thaw();

  // Adds a queue that prints on A4 into a file in the server's folder
  // through the generic PDF printer driver, and makes it the default.
  bool addQueue(const QString& name, QString* whyNot);
  // Makes the queue take new jobs or turn them away.
  bool setAcceptingJobs(const QString& name, bool accepting, QString* whyNot);

  // Every job the server has had, once none is waiting or printing any more,
  // or when timeoutMs is over.
  QList<Job> waitForJobs(int timeoutMs = 20000) const;
  // The documents submitted to the server, as it spooled them, oldest first.
  QStringList spooledDocuments() const;
  // The file the queue printed into.
  QString queueOutput(const QString& name) const;

  QString socketPath() const;
  QString errorLog() const;

 private:
  bool runTool(const QString& tool, const QStringList& arguments, QString* whyNot) const;
  QString path(const QString& name) const { return m_folder.filePath(name); }

  QTemporaryDir m_folder;
  QProcess m_cupsd;
};
