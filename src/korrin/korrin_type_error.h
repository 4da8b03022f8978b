#pragma once

#include <QString>

#include <stdexcept>

// The plug-in answered with a success value of the wrong type.
class KorrinTypeError : public std::runtime_error {
public:
    explicit KorrinTypeError(const QString& what) : std::runtime_error(what.toStdString()) {}
};
