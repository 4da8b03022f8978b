#include "common/secret_text.h"

#include <openssl/crypto.h>

namespace SecretText {

void overwrite(QString& text) {
    // data() of a shared (or static) string would copy it first: the copy is not the secret.
    if (!text.isDetached()) return;
    OPENSSL_cleanse(text.data(), size_t(text.size()) * sizeof(QChar));
}

void wipe(QString& text) {
    overwrite(text);
    text.clear();
}

} // namespace SecretText
