#pragma once

#include <secp256k1.h>

namespace ombrix::crypto::detail {

// The process's one secp256k1 context, created and randomised on first use.
const secp256k1_context* secpContext();

} // namespace ombrix::crypto::detail
