/*
 * Turns requests and replies into newline-ended JSON and back. Both encoders build an object and
 * pass it to line(); both decoders parse through objectOf() and then check the fields they cannot
 * do without. The two directions share the key and value constants, so a renamed key stays in step
 * here but no longer matches a program still running with the old one.
 */
#include "request.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace instance {
namespace {

const QString kAction = QStringLiteral("action");
const QString kFile = QStringLiteral("file");
const QString kToken = QStringLiteral("token");
const QString kX11Time = QStringLiteral("x11-time");
const QString kOutcome = QStringLiteral("outcome");
const QString kMessage = QStringLiteral("message");

const QString kRaise = QStringLiteral("raise");
const QString kNewNote = QStringLiteral("new-note");
const QString kDone = QStringLiteral("done");
const QString kElsewhere = QStringLiteral("elsewhere");
const QString kBusy = QStringLiteral("busy");

// Compact output has no line breaks, and one inside a string is escaped, so the final newline is
// the only one. WindowServer::answer waits for it with canReadLine().
QByteArray line(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'; }

std::optional<QJsonObject> objectOf(const QByteArray& line) {
  QJsonParseError problem{};
  // Empty input is a parse error, and valid JSON such as [] fails isObject(); both give nullopt.
  const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &problem);
  if (problem.error != QJsonParseError::NoError || !document.isObject())
    return std::nullopt;
  return document.object();
}

}  // namespace

QByteArray encode(const Request& request) {
  return line({{kAction, request.action == Request::Action::NewNote ? kNewNote : kRaise},
               {kFile, request.notesFile},
               {kToken, request.activationToken},
               {kX11Time, static_cast<qint64>(request.x11Time)}});
}

QByteArray encode(const Reply& reply) {
  // An outcome added to the enum would go out as "busy" until it is named here and in decodeReply.
  const QString outcome = reply.outcome == Reply::Outcome::Done        ? kDone
                          : reply.outcome == Reply::Outcome::Elsewhere ? kElsewhere
                                                                       : kBusy;
  return line({{kOutcome, outcome}, {kMessage, reply.message}});
}

std::optional<Request> decodeRequest(const QByteArray& text) {
  const std::optional<QJsonObject> object = objectOf(text);
  // The file must be a string, though an empty one passes; a missing token or time just becomes
  // empty or 0.
  if (!object || !object->value(kFile).isString())
    return std::nullopt;
  Request request;
  // A missing or non-string action reads as empty, which is neither name, so the request is
  // refused.
  const QString action = object->value(kAction).toString();
  if (action == kNewNote)
    request.action = Request::Action::NewNote;
  else if (action != kRaise)
    return std::nullopt;
  request.notesFile = object->value(kFile).toString();
  request.activationToken = object->value(kToken).toString();
  // The cast keeps the low 32 bits: 4711 stays 4711, 4294967297 becomes 1.
  request.x11Time = static_cast<quint32>(object->value(kX11Time).toInteger());
  return request;
}

std::optional<Reply> decodeReply(const QByteArray& text) {
  const std::optional<QJsonObject> object = objectOf(text);
  if (!object)
    return std::nullopt;
  Reply reply;
  const QString outcome = object->value(kOutcome).toString();
  if (outcome == kElsewhere)
    reply.outcome = Reply::Outcome::Elsewhere;
  else if (outcome == kBusy)
    reply.outcome = Reply::Outcome::Busy;
  else if (outcome != kDone)
    return std::nullopt;
  reply.message = object->value(kMessage).toString();
  return reply;
}

}  // namespace instance
