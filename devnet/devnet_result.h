#pragma once

#include <QJsonValue>
#include <QString>

namespace devnet {

// JSON-RPC error codes the devnet answers with.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kRefused = -32000;

// Outcome of one bridge operation: the JSON "result" on success, else a JSON-RPC error.
struct DevnetResult {
    QJsonValue value;
    int errorCode = 0;
    QString errorMessage;

    bool ok() const { return errorCode == 0; }

    static DevnetResult success(QJsonValue result) {
        DevnetResult r;
        r.value = std::move(result);
        return r;
    }
    static DevnetResult failure(int code, QString message) {
        DevnetResult r;
        r.errorCode = code;
        r.errorMessage = std::move(message);
        return r;
    }
};

} // namespace devnet
