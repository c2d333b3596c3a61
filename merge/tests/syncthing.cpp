/*
 * Runs a real syncthing process for a test and drives it over its REST API. The constructor
 * generates a home and rewrites its configuration with ports and a key chosen here; start()
 * launches the process and polls until it answers, and the remaining calls are blocking HTTP
 * requests that all go through request(). Setup, start and requests share one error string: once
 * it is set, ok() is false and start() refuses to run. Two instances sync only after each has
 * added the other as a device and shared a folder under the same id. Waiting is done in nested
 * event loops, so timers and network replies are still handled meanwhile.
 */
#include "syncthing.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTimer>

namespace {

const QString kProgram = QStringLiteral("syncthing");

// A port nothing listens on now on the loopback address. (Another program
// could take it before Syncthing does; on a test machine that is rare.)
quint16 freePort() {
  QTcpServer server;
  // Port 0 lets the system choose a free one. The server closes on return, which frees the port
  // for Syncthing; a result of 0 means failure.
  if (!server.listen(QHostAddress::LocalHost, 0))
    return 0;
  return server.serverPort();
}

QString randomKey() {
  static const char kLetters[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  QString key;
  // The array's size counts its closing zero, hence the minus one: 57 characters give indexes 0 to
  // 56, as bounded() excludes its upper limit.
  for (int i = 0; i < 32; ++i)
    key += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters) - 1)]);
  return key;
}

// Sets the text of the element named name under parent, making it if need be.
void setText(QDomDocument& document, const QDomElement& parent, const QString& name, const QString& text) {
  // QDom elements are handles to shared nodes, so changes made through this copy, or through the
  // const parent, land in the document itself.
  QDomElement element = parent.firstChildElement(name);
  if (element.isNull())
    element = const_cast<QDomElement&>(parent).appendChild(document.createElement(name)).toElement();
  // The old content goes first; otherwise the new text would be added after it.
  while (element.hasChildNodes())
    element.removeChild(element.firstChild());
  element.appendChild(document.createTextNode(text));
}

}  // namespace

bool Syncthing::available() { return !QStandardPaths::findExecutable(kProgram).isEmpty(); }

// Each step needs the one before, so the first failure is noted in m_error and ends the setup. The
// object still exists then, and callers must check ok().
Syncthing::Syncthing(const QString& home) : m_home(home), m_apiKey(randomKey()) {
  QDir().mkpath(home);
  QProcess generate;
  // One merged stream holds the device ID and any failure message, whichever channel they are
  // written to.
  generate.setProcessChannelMode(QProcess::MergedChannels);
  generate.start(kProgram, {QStringLiteral("generate"), QStringLiteral("--home=") + home,
                            QStringLiteral("--no-default-folder"), QStringLiteral("--skip-port-probing")});
  // A program that never started also fails the wait, so it is reported here too.
  if (!generate.waitForFinished(60000) || generate.exitCode() != 0) {
    m_error = QStringLiteral("syncthing generate failed: ") + QString::fromLocal8Bit(generate.readAll());
    return;
  }
  const QString told = QString::fromLocal8Bit(generate.readAll());
  const auto found = QRegularExpression(QStringLiteral("Device ID: ([A-Z0-9-]+)")).match(told);
  if (!found.hasMatch()) {
    m_error = QStringLiteral("no device id in: ") + told;
    return;
  }
  m_deviceId = found.captured(1);
  m_guiPort = freePort();
  m_listenPort = freePort();
  if (!m_guiPort || !m_listenPort) {
    m_error = QStringLiteral("no free port");
    return;
  }

  // The generate run has written this file; editing it before the first start means the instance
  // never runs with other ports or with discovery on.
  QFile file(home + QStringLiteral("/config.xml"));
  QDomDocument config;
  if (!file.open(QIODevice::ReadOnly) || !config.setContent(&file)) {
    m_error = QStringLiteral("the configuration could not be read");
    return;
  }
  // Closed here so that the same QFile can be opened again for writing below.
  file.close();
  const QDomElement root = config.documentElement();
  const QDomElement gui = root.firstChildElement(QStringLiteral("gui"));
  setText(config, gui, QStringLiteral("address"), QStringLiteral("127.0.0.1:%1").arg(m_guiPort));
  setText(config, gui, QStringLiteral("apikey"), m_apiKey);
  const QDomElement options = root.firstChildElement(QStringLiteral("options"));
  // Discovery and relays are off, so peers find each other only by the address given in
  // addDevice(). The one-second reconnection interval keeps tests from waiting long after a
  // restart.
  const QList<std::pair<QString, QString>> settings = {
      {QStringLiteral("listenAddress"), QStringLiteral("tcp://127.0.0.1:%1").arg(m_listenPort)},
      {QStringLiteral("globalAnnounceEnabled"), QStringLiteral("false")},
      {QStringLiteral("localAnnounceEnabled"), QStringLiteral("false")},
      {QStringLiteral("relaysEnabled"), QStringLiteral("false")},
      {QStringLiteral("natEnabled"), QStringLiteral("false")},
      {QStringLiteral("announceLANAddresses"), QStringLiteral("false")},
      {QStringLiteral("urAccepted"), QStringLiteral("-1")},
      {QStringLiteral("crashReportingEnabled"), QStringLiteral("false")},
      {QStringLiteral("autoUpgradeIntervalH"), QStringLiteral("0")},
      {QStringLiteral("startBrowser"), QStringLiteral("false")},
      {QStringLiteral("reconnectionIntervalS"), QStringLiteral("1")},
  };
  for (const auto& [name, value] : settings)
    setText(config, options, name, value);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config.toByteArray()) < 0)
    m_error = QStringLiteral("the configuration could not be written");
}

Syncthing::~Syncthing() { stop(); }

QString Syncthing::log() const {
  QFile file(m_home + QStringLiteral("/syncthing.log"));
  // At most the last 4000 bytes, enough for an error message; empty if there is no log yet.
  return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().right(4000)) : QString();
}

bool Syncthing::start() {
  if (!ok())
    return false;
  // A new process object for each start lets an instance run again after stop(). Replacing the old
  // object kills a process still running under it, so call stop() first.
  m_process = std::make_unique<QProcess>();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), m_home);
  environment.insert(QStringLiteral("STNOUPGRADE"), QStringLiteral("1"));
  environment.insert(QStringLiteral("STNODEFAULTFOLDER"), QStringLiteral("1"));
  m_process->setProcessEnvironment(environment);
  // Nobody reads these streams; without this QProcess would gather the output in memory. The log
  // file holds what is needed.
  m_process->setStandardOutputFile(QProcess::nullDevice());
  m_process->setStandardErrorFile(QProcess::nullDevice());
  m_process->start(kProgram, {QStringLiteral("serve"), QStringLiteral("--home=") + m_home, QStringLiteral("--no-browser"),
                              QStringLiteral("--no-restart"), QStringLiteral("--no-upgrade"),
                              QStringLiteral("--logfile=") + m_home + QStringLiteral("/syncthing.log")});
  if (!m_process->waitForStarted(10000)) {
    m_error = QStringLiteral("syncthing did not start");
    return false;
  }
  // A started process doesn't serve requests yet, so the ping is repeated until it is answered or
  // 60 seconds pass.
  const bool up = waitUntil(
      [&] {
        QByteArray answer;
        return request(QStringLiteral("GET"), QStringLiteral("/rest/system/ping"), {}, {}, &answer) &&
               answer.contains("pong");
      },
      std::chrono::seconds(60));
  // Pings refused during startup each left a message in m_error; they don't count once one has
  // succeeded.
  if (up)
    m_error.clear();
  else
    m_error = QStringLiteral("syncthing's REST API did not answer: ") + log();
  return up;
}

void Syncthing::stop() {
  // Makes a second call harmless, such as the destructor's after a test has stopped the instance
  // itself.
  if (!m_process || m_process->state() == QProcess::NotRunning)
    return;
  QByteArray answer;
  // The result is ignored, because what counts is whether the process ends. If it doesn't within
  // 15 seconds it is killed, and the last wait collects it.
  request(QStringLiteral("POST"), QStringLiteral("/rest/system/shutdown"), {}, {}, &answer);
  if (!m_process->waitForFinished(15000)) {
    m_process->kill();
    m_process->waitForFinished(5000);
  }
}

bool Syncthing::request(const QString& verb, const QString& path, const QUrlQuery& query, const QByteArray& body,
                        QByteArray* answer) {
  QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(m_guiPort).arg(path));
  url.setQuery(query);
  QNetworkRequest sent(url);
  // The same key the constructor wrote into the configuration; without it the API rejects the
  // calls.
  sent.setRawHeader("X-API-Key", m_apiKey.toLatin1());
  sent.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  // A stalled request is aborted after 10 seconds, which also emits finished(), so the loop below
  // can't wait forever.
  sent.setTransferTimeout(10000);
  QNetworkReply* reply = m_network.sendCustomRequest(sent, verb.toLatin1(), body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // A reply that has already finished won't signal again, so entering the loop then would hang.
  if (!reply->isFinished())
    loop.exec();
  *answer = reply->readAll();
  // HTTP error statuses count as errors too. The answer is filled in either way, so the server's
  // explanation gets into the message. A success doesn't clear an earlier error.
  const bool fine = reply->error() == QNetworkReply::NoError;
  if (!fine)
    m_error = QStringLiteral("%1 %2: %3 %4").arg(verb, path, reply->errorString(), QString::fromUtf8(*answer));
  // Deleted from the event loop later, as Qt asks for replies.
  reply->deleteLater();
  return fine;
}

QJsonDocument Syncthing::get(const QString& path, const QUrlQuery& query) {
  QByteArray answer;
  if (!request(QStringLiteral("GET"), path, query, {}, &answer))
    return {};
  // An answer that isn't valid JSON also gives a null document, but leaves no message in m_error.
  return QJsonDocument::fromJson(answer);
}

bool Syncthing::post(const QString& path, const QUrlQuery& query) {
  QByteArray answer;
  return request(QStringLiteral("POST"), path, query, {}, &answer);
}

bool Syncthing::put(const QString& path, const QJsonDocument& body) {
  QByteArray answer;
  return request(QStringLiteral("PUT"), path, {}, body.toJson(QJsonDocument::Compact), &answer);
}

QUrlQuery Syncthing::device(const Syncthing& other) {
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("device"), other.deviceId());
  return query;
}

bool Syncthing::addDevice(const Syncthing& other) {
  QJsonObject device;
  device[QStringLiteral("deviceID")] = other.deviceId();
  device[QStringLiteral("name")] = other.deviceId().left(7);
  // A fixed loopback address is needed because nothing announces it. The other instance must have
  // its ports already, and must add this one in turn.
  device[QStringLiteral("addresses")] = QJsonArray{QStringLiteral("tcp://127.0.0.1:%1").arg(other.listenPort())};
  return put(QStringLiteral("/rest/config/devices/") + other.deviceId(), QJsonDocument(device));
}

bool Syncthing::shareFolder(const QString& id, const QString& path, const Syncthing& with) {
  QJsonObject folder;
  folder[QStringLiteral("id")] = id;
  folder[QStringLiteral("label")] = id;
  folder[QStringLiteral("path")] = path;
  folder[QStringLiteral("type")] = QStringLiteral("sendreceive");
  // The test says when to scan.
  folder[QStringLiteral("fsWatcherEnabled")] = false;
  // An hour, longer than a test lasts, so that changes are picked up by scan() and not by a
  // periodic rescan.
  folder[QStringLiteral("rescanIntervalS")] = 3600;
  folder[QStringLiteral("maxConflicts")] = 10;
  // Both ends are listed, this instance included. The other one makes the same call with the same
  // id and its own path.
  folder[QStringLiteral("devices")] = QJsonArray{QJsonObject{{QStringLiteral("deviceID"), m_deviceId}},
                                                 QJsonObject{{QStringLiteral("deviceID"), with.deviceId()}}};
  return put(QStringLiteral("/rest/config/folders/") + id, QJsonDocument(folder));
}

bool Syncthing::scan(const QString& folder) {
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("folder"), folder);
  return post(QStringLiteral("/rest/db/scan"), query);
}

bool Syncthing::connectedTo(const Syncthing& other) {
  const QJsonObject connections =
      get(QStringLiteral("/rest/system/connections"))[QStringLiteral("connections")].toObject();
  // A failed request or an unknown device gives empty objects along the way and ends as false, so
  // this can be polled with waitUntil().
  return connections[other.deviceId()].toObject()[QStringLiteral("connected")].toBool();
}

bool Syncthing::settled(const QString& folder, const Syncthing& other) {
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("folder"), folder);
  const QJsonObject status = get(QStringLiteral("/rest/db/status"), query).object();
  // The default of -1 makes a failed request or a missing field count as not settled, where 0
  // would pass for nothing left to pull.
  if (status[QStringLiteral("state")].toString() != QStringLiteral("idle") ||
      status[QStringLiteral("needTotalItems")].toInt(-1) != 0)
    return false;
  // Adding the device to the same query turns from what this side needs to what the other side
  // still needs of the folder. A missing completion reads as 0 and fails as well.
  query.addQueryItem(QStringLiteral("device"), other.deviceId());
  const QJsonObject completion = get(QStringLiteral("/rest/db/completion"), query).object();
  return completion[QStringLiteral("completion")].toDouble() >= 100.0 &&
         completion[QStringLiteral("needItems")].toInt(-1) == 0;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const QDeadlineTimer deadline(timeout);
  for (;;) {
    if (done())
      return true;
    // Tested after done(), so even a timeout of 0 checks once. With 500 ms and a quick done(),
    // checks come at about 0, 200, 400 and 600 ms, the last one after the deadline.
    if (deadline.hasExpired())
      return false;
    QEventLoop pause;
    QTimer::singleShot(200, &pause, &QEventLoop::quit);
    pause.exec();
  }
}
