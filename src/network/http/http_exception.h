/*
 * Carries a whole HttpFailure through a throw, with its text kept ready for what().
 */
#pragma once

#include "network/http/http_failure.h"

#include <QByteArray>
#include <exception>

// A failed request, thrown to coroutine callers.
class HttpException : public std::exception {
public:
    explicit HttpException(HttpFailure failure);

    const HttpFailure& failure() const { return m_failure; }
    QString text() const { return m_failure.text(); }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    // Must stay declared before m_what, whose initializer reads it.
    HttpFailure m_failure;
    QByteArray m_what;
};
