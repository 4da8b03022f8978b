#pragma once

#include <QLoggingCategory>

// One category per area. Secrets (phrases, keys, decrypted data, the token) never go here.
Q_DECLARE_LOGGING_CATEGORY(lcSession)
Q_DECLARE_LOGGING_CATEGORY(lcProcess)
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)

#include <QByteArray>
#include <QString>

// A body or a peer's text as a debug line writes it: at most its first 2 KiB (2,048
// characters), then how much was left out.
QString logExcerpt(const QString& text);
QString logExcerpt(const QByteArray& body);
