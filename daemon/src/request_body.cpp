/*
 * Turns the bytes of a request body into a JSON object and reads typed members out of it.
 * parseBody comes first; the readers then look up one member each in the object it returned.
 * Absent, wrongly typed and malformed input leaves as a DaemonError, whose code tells these cases
 * apart and whose text is built here.
 */
#include "request_body.h"

#include "daemon_error.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace ombrix::daemon {
namespace {

QString typeName(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("missing");
}

// toInteger gives -1 for a value it cannot represent, and the comparison with the double then
// unmasks it: 1.5 fails the floor test, 1e30 differs from -1, while a real -1 matches and passes.
// 3.0 counts as 3.
std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    // Qt keeps JSON integers exact; a fraction or an out-of-range value is refused.
    const qint64 integer = value.toInteger(-1);
    const double real = value.toDouble();
    if (!std::isfinite(real) || std::floor(real) != real || double(integer) != real)
        return std::nullopt;
    return integer;
}

} // namespace

QJsonObject parseBody(const QByteArray& body) {
    // A body of whitespace alone counts as empty too, so members are then reported as missing
    // rather than the body as malformed.
    if (body.trimmed().isEmpty()) return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw DaemonError(ErrorCode::MalformedBody,
                          QStringLiteral("request body is not valid JSON: %1 at offset %2")
                              .arg(error.errorString())
                              .arg(error.offset));
    if (!document.isObject())
        throw DaemonError(ErrorCode::MalformedBody,
                          QStringLiteral("request body must be a JSON object"));
    return document.object();
}

QString requireString(const QJsonObject& body, const QString& member) {
    const QJsonValue value = body.value(member);
    if (value.isUndefined())
        throw DaemonError(ErrorCode::MissingMember,
                          QStringLiteral("\"%1\" is missing").arg(member));
    if (!value.isString())
        throw DaemonError(
            ErrorCode::WrongType,
            QStringLiteral("\"%1\" must be a string, not %2").arg(member, typeName(value)));
    return value.toString();
}

// A number that is not whole is quoted itself, so 1.5 reads "not 1.5"; other types are named by
// typeName.
qint64 requireWholeNumber(const QJsonObject& body, const QString& member) {
    const QJsonValue value = body.value(member);
    if (value.isUndefined())
        throw DaemonError(ErrorCode::MissingMember,
                          QStringLiteral("\"%1\" is missing").arg(member));
    const std::optional<qint64> number = wholeNumber(value);
    if (!number)
        throw DaemonError(ErrorCode::WrongType,
                          QStringLiteral("\"%1\" must be a whole number, not %2")
                              .arg(member, value.isDouble() ? QString::number(value.toDouble())
                                                            : typeName(value)));
    return *number;
}

std::optional<qint64> optionalWholeNumber(const QJsonObject& body, const QString& member) {
    const QJsonValue value = body.value(member);
    // Just null and absence are optional: a string or a fraction still throws in
    // requireWholeNumber.
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return requireWholeNumber(body, member);
}

} // namespace ombrix::daemon
