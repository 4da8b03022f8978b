#pragma once

#include <QString>
#include <optional>

namespace devnet {

// The lower-case form of a valid signet segwit address ("tb", bech32 for version 0,
// bech32m for later versions), or nothing when the text is not one.
std::optional<QString> normalizeSignetAddress(const QString& text);

bool isSignetAddress(const QString& text);

// A lower-case witness version 1 address with a 32-byte program: "tb1p" + 58 characters.
bool isSignetTaprootAddress(const QString& text);

} // namespace devnet
