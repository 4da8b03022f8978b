#include "ui/ui_utils/peer_text.h"

#include <QLabel>
#include <QTextDocument>

namespace {

constexpr int unbrokenChars = 30;

// A label wraps only between words: a zero-width space now and then lets a long run of
// characters without one (a hash, a padded message) wrap too, instead of running out of view.
QString breakable(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / unbrokenChars);
    int run = 0;
    for (const QChar c : text) {
        if (c.isSpace()) {
            run = 0;
        } else if (++run > unbrokenChars && !c.isLowSurrogate()) {
            out += QChar(0x200B);
            run = 1;
        }
        out += c;
    }
    return out;
}

} // namespace

QString PeerText::cut(const QString& text, int maxChars) {
    qsizetype end = qMin(text.size(), qsizetype(maxChars));
    qsizetype lines = 1;
    for (qsizetype i = 0; i < end; ++i) {
        if (text[i] == QLatin1Char('\n') && ++lines > maxLines) {
            end = i;
            break;
        }
    }
    if (end == text.size()) return text;
    // Never half of a surrogate pair.
    if (end > 0 && text[end - 1].isHighSurrogate()) --end;
    return text.left(end).trimmed() + QChar(0x2026);
}

void PeerText::show(QLabel* label, const QString& text, int maxChars) {
    label->setTextFormat(Qt::PlainText);
    label->setText(breakable(cut(text, maxChars)));
}

QString PeerText::toolTip(const QString& text) {
    const QString shown = cut(text);
    // Only text that looks like markup would be taken as rich text; that is escaped.
    return Qt::mightBeRichText(shown) ? Qt::convertFromPlainText(shown, Qt::WhiteSpaceNormal)
                                      : shown;
}
