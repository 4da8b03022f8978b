#pragma once

#include <stdexcept>

// A reply whose members are missing or of the wrong type; its handling ends there.
class PayloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
