#pragma once

#include <QString>
#include <functional>

class QWidget;

// Opens the resume dialog, shown while a paused operator finishes the deposits in hand.
class ShowResumeAlert {
public:
    static inline const QString route = QStringLiteral("resumeAlert");

    // onResume runs when "Resume" is tapped, before the dialog closes.
    static QWidget* showResumeAlert(std::function<void()> onResume);
};
