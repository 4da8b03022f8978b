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

QString PeerText::cut(const QString& text, int maxChars, int maxLines) {
    return DisplayText::peerExcerpt(text, maxChars, maxLines);
}

void PeerText::show(QLabel* label, const QString& text, int maxChars, int maxLines) {
    label->setTextFormat(Qt::PlainText);
    label->setText(breakable(cut(text, maxChars, maxLines)));
}

QString PeerText::toolTip(const QString& text) {
    const QString shown = cut(text);
    // Only text that looks like markup would be taken as rich text; that is escaped.
    return Qt::mightBeRichText(shown) ? Qt::convertFromPlainText(shown, Qt::WhiteSpaceNormal)
                                      : shown;
}
