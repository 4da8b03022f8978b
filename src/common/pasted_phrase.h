#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The words of a phrase pasted into the import dialog. The text is split at each single
// space and kept exactly as pasted: a stray space or line break changes the derived keys, and
// the address check then says so.
class PastedPhrase {
public:
    // None unless the text splits into exactly count words.
    static std::optional<QStringList> words(const QString& text, int count);
};
