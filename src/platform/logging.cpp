#include "platform/logging.h"

#include <algorithm>
#include <cstdio>
#include <limits>

Q_LOGGING_CATEGORY(lcSession, "ombrix.session")
Q_LOGGING_CATEGORY(lcProcess, "ombrix.process")
Q_LOGGING_CATEGORY(lcNetwork, "ombrix.network")
Q_LOGGING_CATEGORY(lcUi, "ombrix.ui")
Q_LOGGING_CATEGORY(lcDesktop, "ombrix.desktop")

namespace {

constexpr qsizetype excerptSize = 2048;

// Characters that break or fake a line where a log is read: C0 and C1 controls, DEL, and the
// Unicode line and paragraph separators.
bool breaksLines(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// The text with those characters escaped, cut once the escaped form reaches limit characters;
// cut tells whether anything was left out.
QString escaped(QStringView text, qsizetype limit, bool backslash, bool* cut = nullptr) {
    QString out;
    out.reserve(std::min(text.size(), limit) + 8);
    qsizetype i = 0;
    for (; i < text.size() && out.size() < limit; ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\\': out += backslash ? QLatin1String("\\\\") : QLatin1String("\\"); break;
        default:
            if (breaksLines(c))
                out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
            else
                out += QChar(c);
        }
    }
    // A surrogate pair is never split.
    if (i < text.size() && !out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
    if (cut) *cut = i < text.size();
    return out;
}

void writeLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArray line = qFormatLogMessage(type, context, logLineText(message)).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

} // namespace

QString logExcerpt(const QString& text) {
    bool cut = false;
    // The whole text: escaping stops at the limit, and so sees a pair it would split there.
    QString excerpt = escaped(QStringView(text), excerptSize, true, &cut);
    if (!cut) return excerpt;
    return excerpt + QStringLiteral("... (%1 characters in all)").arg(text.size());
}

QString logExcerpt(const QByteArray& body) {
    bool cut = false;
    QString excerpt = escaped(QString::fromUtf8(body.left(excerptSize)), excerptSize, true, &cut);
    if (!cut && body.size() <= excerptSize) return excerpt;
    return excerpt + QStringLiteral("... (%1 bytes in all)").arg(body.size());
}

QString logLineText(QStringView message) {
    return escaped(message, std::numeric_limits<qsizetype>::max(), false);
}

QtMessageHandler installLogLineHandler() {
    return qInstallMessageHandler(writeLogLine);
}
