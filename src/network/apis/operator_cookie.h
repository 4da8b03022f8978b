#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The token of the running daemon, from the cookie file it writes at every start. The file
// is readable by this user alone, so the token shows that a request comes from this user.
class OperatorCookie {
public:
    // HOME/operator_for_mac/auth/operator.cookie
    static QString path();
    // Read afresh for every call (each daemon start writes a new token); nothing when the
    // file is missing or does not hold a token.
    static std::optional<QByteArray> read();
};
