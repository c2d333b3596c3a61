#pragma once

// A Syncthing instance of the test's own: its own home, its folders and its
// ports, talking only over the loopback address with discovery, relays, NAT
// traversal, usage and crash reporting and upgrades off, configured through
// its configuration file and its REST API (with an API key made here), and
// stopped when the object goes.

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>

class Syncthing {
 public:
  // Whether the syncthing program can be run here.
  static bool available();

  // Makes the instance's keys and configuration in home; nothing runs yet.
  explicit Syncthing(const QString& home);
  Syncthing(const Syncthing&) = delete;
  Syncthing& operator=(const Syncthing&) = delete;
  ~Syncthing();

  bool ok() const { return m_error.isEmpty(); }
  const QString& error() const { return m_error; }
  const QString& deviceId() const { return m_deviceId; }
  quint16 listenPort() const { return m_listenPort; }
  QString log() const;

  // Starts it and waits until its REST API answers.
  bool start();
  // Asks it to shut down, and ends it if it does not.
  void stop();

  // The REST API; a failure is noted in error() and gives a null document.
  QJsonDocument get(const QString& path, const QUrlQuery& query = {});
  bool post(const QString& path, const QUrlQuery& query = {});
  bool put(const QString& path, const QJsonDocument& body);

  bool addDevice(const Syncthing& other);
  bool shareFolder(const QString& id, const QString& path, const Syncthing& with);
  bool pause(const Syncthing& other) { return post(QStringLiteral("/rest/system/pause"), device(other)); }
  bool resume(const Syncthing& other) { return post(QStringLiteral("/rest/system/resume"), device(other)); }
  bool scan(const QString& folder);
  bool connectedTo(const Syncthing& other);
  // The folder scanned and nothing left to pull from or push to other.
  bool settled(const QString& folder, const Syncthing& other);

 private:
  static QUrlQuery device(const Syncthing& other);
  bool request(const QString& verb, const QString& path, const QUrlQuery& query, const QByteArray& body,
               QByteArray* answer);

  QString m_home;
  QString m_deviceId;
  QString m_apiKey;
  quint16 m_guiPort = 0;
  quint16 m_listenPort = 0;
  QString m_error;
  std::unique_ptr<QProcess> m_process;
  QNetworkAccessManager m_network;
};

// Waits up to timeout for done() to hold, checking every 200 ms while the
// event loop runs.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
