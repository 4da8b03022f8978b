/*
 * Splits text at single spaces; a doubled space adds an empty word that counts.
 */
#include "common/pasted_phrase.h"

std::optional<QStringList> PastedPhrase::words(const QString& text, int count) {
    QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != count) return std::nullopt;
    return parts;
}
