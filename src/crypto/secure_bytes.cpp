/*
 * Holds secret bytes in a zero-filled heap buffer that is wiped before it is freed, whether by
 * destruction, clear or assignment.
 */
#include "secure_bytes.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace ombrix::crypto {

SecureBytes::SecureBytes(std::size_t size)
    : m_data(size ? new std::uint8_t[size]() : nullptr), m_size(size) {}

SecureBytes::SecureBytes(std::span<const std::uint8_t> bytes) : SecureBytes(bytes.size()) {
    std::copy(bytes.begin(), bytes.end(), m_data.get());
}

SecureBytes::SecureBytes(const SecureBytes& other) : SecureBytes(other.span()) {}

SecureBytes::SecureBytes(SecureBytes&& other) noexcept
    : m_data(std::move(other.m_data)), m_size(other.m_size) {
    // The buffer has moved away, so the size must drop to 0 with it.
    other.m_size = 0;
}

SecureBytes& SecureBytes::operator=(const SecureBytes& other) {
    if (this != &other) {
        // Copying first leaves the target unchanged if the allocation throws.
        SecureBytes copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept {
    if (this != &other) {
        clear();
        m_data = std::move(other.m_data);
        m_size = other.m_size;
        other.m_size = 0;
    }
    return *this;
}

SecureBytes::~SecureBytes() {
    clear();
}

void SecureBytes::clear() {
    // Needs m_size, so it runs before the reset; unlike memset it is not optimised away.
    if (m_data) OPENSSL_cleanse(m_data.get(), m_size);
    m_data.reset();
    m_size = 0;
}

bool operator==(const SecureBytes& a, const SecureBytes& b) {
    // Contents are compared in constant time; differing lengths return at once.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace ombrix::crypto
