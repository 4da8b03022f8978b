#pragma once

#include <QByteArray>
#include <QString>

namespace ombrix::daemon {

// The bearer token of one daemon run. Only processes of the daemon's own user can read the
// cookie file, so only they can drive the REST interface.
class AuthCookie {
public:
    // <home>/auth/operator.cookie
    static QString path(const QString& home);
    // A fresh random token, 64 hex digits.
    static QByteArray newToken();
    // Writes token to the cookie file (0600, in a 0700 folder that must be ours), replacing
    // any earlier one in one step. Throws DaemonError on failure.
    static void write(const QString& home, const QByteArray& token);
    // Whether an Authorization header value carries token, compared in constant time.
    static bool matches(const QByteArray& authorization, const QByteArray& token);
};

} // namespace ombrix::daemon
