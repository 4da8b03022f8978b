#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace ombrix::daemon {

// Reading of request bodies; each failure is a DaemonError that names the member.

// An empty body reads as {}; anything else must be a JSON object.
QJsonObject parseBody(const QByteArray& body);

QString requireString(const QJsonObject& body, const QString& member);
qint64 requireWholeNumber(const QJsonObject& body, const QString& member);
// A whole number, or nullopt for null or an absent member.
std::optional<qint64> optionalWholeNumber(const QJsonObject& body, const QString& member);

} // namespace ombrix::daemon
