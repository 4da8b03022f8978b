#pragma once

#include <stdexcept>

namespace ombrix::crypto {

// Every failure of this library (bad input, rejected key, library failure) is one of these.
class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace ombrix::crypto
