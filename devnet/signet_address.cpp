/*
 * Decides whether a text is a signet segwit address by decoding it with the "tb" prefix. A decoder
 * exception becomes an empty optional, so callers only test for a value. The general check folds
 * case first, while the Taproot check takes the text as it stands.
 */
#include "signet_address.h"

#include "crypto/segwit.h"

#include <exception>

namespace devnet {
namespace {

std::optional<ombrix::crypto::SegwitAddress> decode(const QString& address) {
    const QByteArray text = address.toUtf8();
    try {
        return ombrix::crypto::decodeSegwitAddress(
            "tb", std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> normalizeSignetAddress(const QString& text) {
    // Mixed case is invalid; an all upper-case address stands for its lower-case form.
    const QString lower = text.toLower();
    if (text != lower && text != text.toUpper()) return std::nullopt;
    if (!decode(lower)) return std::nullopt;
    return lower;
}

bool isSignetAddress(const QString& text) {
    return normalizeSignetAddress(text).has_value();
}

bool isSignetTaprootAddress(const QString& text) {
    // The prefix test is case-sensitive, so an upper-case Taproot address fails here although
    // isSignetAddress accepts it.
    if (!text.startsWith(QLatin1String("tb1p")) || text.size() != 62) return false;
    const auto decoded = decode(text);
    return decoded && decoded->witnessVersion == 1 && decoded->program.size() == 32;
}

} // namespace devnet
