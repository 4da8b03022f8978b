#pragma once

#include <stdexcept>
#include <string>

// Thrown when bytes on the channel cannot be decoded, or a value cannot be encoded.
class CodecError : public std::runtime_error {
public:
    explicit CodecError(const std::string& what) : std::runtime_error(what) {}
};
