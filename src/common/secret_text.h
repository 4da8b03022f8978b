#pragma once

#include <QString>

// Texts that held a secret (a phrase, a WIF key) and must not linger in memory.
namespace SecretText {

// Overwrites the characters of text with zeros where text alone holds its buffer; a buffer
// shared with another copy is left to that copy. text keeps its length.
void overwrite(QString& text);
// overwrite, then empty.
void wipe(QString& text);

} // namespace SecretText
