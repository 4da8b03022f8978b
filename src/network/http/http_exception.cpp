/*
 * Renders the failure's text to UTF-8 once, at construction.
 */
#include "network/http/http_exception.h"

HttpException::HttpException(HttpFailure failure)
    : m_failure(std::move(failure)), m_what(m_failure.text().toUtf8()) {}
