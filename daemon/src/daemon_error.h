#pragma once

#include <QString>

#include <stdexcept>

namespace ombrix::daemon {

// Codes sent in the "code" member of a refused reply; grouped by what went wrong.
enum class ErrorCode : int {
    MalformedBody = 1001,
    MissingMember = 1002,
    WrongType = 1003,
    InvalidValue = 1004,
    KeysMissing = 2001,
    BadBase64 = 2002,
    DecryptFailed = 2003,
    NotTestnetWif = 2004,
    KeyMismatch = 2005,
    BadReceiverAddress = 3001,
    OperatorMismatch = 3002,
    BridgeUnavailable = 4001,
    BridgeRefused = 4002,
    ExplorerUnavailable = 4003,
    ActionUnderWay = 4004,
    Internal = 5000,
    Storage = 5001,
};

// A refusal with a message the caller may show as it stands: never holds secret material.
class DaemonError : public std::runtime_error {
public:
    DaemonError(ErrorCode code, const QString& message)
        : std::runtime_error(message.toStdString()), m_code(code), m_message(message) {}

    ErrorCode code() const { return m_code; }
    const QString& message() const { return m_message; }

private:
    ErrorCode m_code;
    QString m_message;
};

} // namespace ombrix::daemon
