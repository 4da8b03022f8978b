#include "secp256k1_context.h"

#include "crypto_error.h"
#include "hash.h"

namespace ombrix::crypto::detail {

static secp256k1_context* createContext() {
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    if (!ctx) throw CryptoError("cannot create the secp256k1 context");
    // Blinding against side channels in key generation.
    const SecureBytes seed = randomBytes(32);
    if (!secp256k1_context_randomize(ctx, seed.data())) {
        secp256k1_context_destroy(ctx);
        throw CryptoError("cannot randomise the secp256k1 context");
    }
    return ctx;
}

const secp256k1_context* secpContext() {
    // Lives until the process ends; the static initialiser is thread-safe.
    static secp256k1_context* const ctx = createContext();
    return ctx;
}

} // namespace ombrix::crypto::detail
