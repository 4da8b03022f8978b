/*
 * Loads the daemon's bearer token from a file under HOME and checks its characters before it is
 * handed out. Each failure gives no value: a missing file silently, an unreadable or unsuitable
 * one with a warning that leaves out the content.
 */
#include "network/apis/operator_cookie.h"

#include "platform/logging.h"

#include <QFile>

namespace {

// Far more than any token; a larger file is not a cookie.
constexpr qint64 kMaxCookieSize = 1024;

// The characters of an RFC 6750 bearer token.
bool isTokenText(const QByteArray& text) {
    if (text.isEmpty()) return false;
    // Spaces and line breaks are not in the set, so an accepted token stays within one header
    // line.
    for (const char c : text) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                        (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_' || c == '~' ||
                        c == '+' || c == '/' || c == '=';
        if (!ok) return false;
    }
    return true;
}

} // namespace

QString OperatorCookie::path() {
    return qEnvironmentVariable("HOME") + QStringLiteral("/operator_for_mac/auth/operator.cookie");
}

std::optional<QByteArray> OperatorCookie::read() {
    QFile file(path());
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcNetwork).noquote()
            << "the daemon's cookie cannot be read:" << file.errorString();
        return std::nullopt;
    }
    // One byte past the limit is read so that an oversized token shows. Trimming comes first, so
    // 1024 characters plus a newline pass.
    const QByteArray token = file.read(kMaxCookieSize + 1).trimmed();
    if (token.size() > kMaxCookieSize || !isTokenText(token)) {
        qCWarning(lcNetwork)
            << "the daemon's cookie file does not hold a token; sending without it";
        return std::nullopt;
    }
    return token;
}
