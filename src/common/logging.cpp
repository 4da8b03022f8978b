/*
 * Defines the log categories and cuts long texts before they reach a log line.
 */
#include "common/logging.h"

Q_LOGGING_CATEGORY(lcSession, "ombrix.session")
Q_LOGGING_CATEGORY(lcProcess, "ombrix.process")
Q_LOGGING_CATEGORY(lcNetwork, "ombrix.network")
Q_LOGGING_CATEGORY(lcUi, "ombrix.ui")
Q_LOGGING_CATEGORY(lcDesktop, "ombrix.desktop")

namespace {
constexpr qsizetype excerptSize = 2048;
}

QString logExcerpt(const QString& text) {
    if (text.size() <= excerptSize) return text;
    return text.left(excerptSize) + QStringLiteral("... (%1 characters in all)").arg(text.size());
}

QString logExcerpt(const QByteArray& body) {
    // The limit counts bytes here, and the cut comes before decoding, so a character split by it
    // ends as a replacement character.
    if (body.size() <= excerptSize) return QString::fromUtf8(body);
    return QString::fromUtf8(body.left(excerptSize)) +
           QStringLiteral("... (%1 bytes in all)").arg(body.size());
}
