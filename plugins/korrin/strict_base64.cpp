/*
 * Converts between bytes and Base64 text, with the decoder refusing input that its own encoder
 * would not produce.
 */
#include "strict_base64.h"

std::optional<QByteArray> StrictBase64::decode(const QString& text) {
    const QByteArray ascii = text.toLatin1();
    if (ascii.size() != text.size() || ascii.size() % 4 != 0) return std::nullopt;
    // Empty text passes and gives empty bytes. "QQ==" decodes to "A"; "QR==" at best gives the
    // same byte and then fails the re-encoding.
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    // Re-encoding catches everything Qt tolerates: missing padding, stray bits, spaces.
    if (decoded.decoded.toBase64() != ascii) return std::nullopt;
    return std::move(decoded.decoded);
}

QString StrictBase64::encode(const QByteArray& data) {
    return QString::fromLatin1(data.toBase64());
}
