#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace ombrix::crypto {

// Owning byte buffer for secrets: wiped with OPENSSL_cleanse when dropped or overwritten.
// Copies are deep (and wiped in turn); moves hand the buffer over.
class SecureBytes {
public:
    SecureBytes() = default;
    explicit SecureBytes(std::size_t size); // zero-filled
    explicit SecureBytes(std::span<const std::uint8_t> bytes);
    SecureBytes(const SecureBytes& other);
    SecureBytes(SecureBytes&& other) noexcept;
    SecureBytes& operator=(const SecureBytes& other);
    SecureBytes& operator=(SecureBytes&& other) noexcept;
    ~SecureBytes();

    std::uint8_t* data() { return m_data.get(); }
    const std::uint8_t* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    std::uint8_t& operator[](std::size_t i) { return m_data[i]; }
    std::uint8_t operator[](std::size_t i) const { return m_data[i]; }

    std::uint8_t* begin() { return data(); }
    std::uint8_t* end() { return data() + m_size; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + m_size; }

    std::span<std::uint8_t> span() { return {data(), m_size}; }
    std::span<const std::uint8_t> span() const { return {data(), m_size}; }
    operator std::span<const std::uint8_t>() const { return span(); }

    // Wipes and empties the buffer.
    void clear();

    // Constant-time comparison of contents.
    friend bool operator==(const SecureBytes& a, const SecureBytes& b);

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_size = 0;
};

} // namespace ombrix::crypto
