#pragma once

#include "common/display_text.h"

#include <QString>

class QLabel;

// Text that came from outside (a peer's error message or reason, a task field, a failure's
// text) as a screen shows it: plain text only, never rich text, so markup shows as the
// characters it is; and cut with an ellipsis where it runs long or tall.
class PeerText {
public:
    static constexpr int maxChars = DisplayText::peerMaxChars;
    static constexpr int maxLines = DisplayText::peerMaxLines;

    // text cut after maxChars characters or maxLines lines, an ellipsis marking the cut.
    static QString cut(const QString& text, int maxChars = PeerText::maxChars,
                       int maxLines = PeerText::maxLines);
    // Makes label plain text and shows text cut, long runs without a space made to wrap.
    static void show(QLabel* label, const QString& text, int maxChars = PeerText::maxChars,
                     int maxLines = PeerText::maxLines);
    // A tooltip that shows text as it is: Qt shows a tooltip that looks like markup as rich text.
    static QString toolTip(const QString& text);
};
