#pragma once

#include <QString>

class QLabel;

// Text that came from outside (a peer's error message or reason, a task field, a failure's
// text) as a screen shows it: plain text only, never rich text, so markup shows as the
// characters it is; and cut with an ellipsis where it runs long or tall.
class PeerText {
public:
    static constexpr int maxChars = 240;
    static constexpr int maxLines = 6;

    // text cut after maxChars characters or maxLines lines, an ellipsis marking the cut.
    static QString cut(const QString& text, int maxChars = PeerText::maxChars);
    // Makes label plain text and shows text cut, long runs without a space made to wrap.
    static void show(QLabel* label, const QString& text, int maxChars = PeerText::maxChars);
    // A tooltip that shows text as it is: Qt shows a tooltip that looks like markup as rich text.
    static QString toolTip(const QString& text);
};
