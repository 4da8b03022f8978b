#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Standard Base64 (RFC 4648 alphabet, "=" padding) accepted only in its one canonical
// form: no white space or line breaks, length a multiple of four, zero pad bits.
class StrictBase64 {
public:
    static std::optional<QByteArray> decode(const QString& text);
    static QString encode(const QByteArray& data);
};
