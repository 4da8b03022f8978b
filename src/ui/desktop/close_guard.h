#pragma once

#include <QString>
#include <optional>

class QWidget;

// What closing the window does. While the operator runs, drains its deposits or quits, a close
// never ends it by surprise: with a tray the window hides there (said once in a notification),
// without one the user is asked first. Otherwise, and on the quit path, the window closes.
class CloseGuard {
public:
    static inline const QString runningQuestion =
        QStringLiteral("The operator is running. Quitting stops it until you start the "
                       "application again.");
    static inline const QString questionRoute = QStringLiteral("closeQuestionAlert");

    // Whether the desktop has a tray; tests set it (nullopt: ask the platform).
    static bool hasTray();
    static void setHasTray(std::optional<bool> hasTray);

    // What the question says now, or a null text when nothing would stop by surprise: the
    // open dialog's "Do not close the app..." warning, else the running question.
    static QString question(const QWidget* window);

    // The window's close event: true when it may close. Otherwise it has hidden to the tray
    // or asked.
    static bool allowClose(QWidget* window);
    // The tray's "Quit": at once when nothing runs, else the window comes up and asks.
    static void quitAsked(QWidget* window);
    // The application ends: the daemon with it (at aboutToQuit), without asking. Signals, the
    // end of the session and the question's "Quit" come here.
    static void quitNow();
    static bool quitting();

    // Forgets the quit and the notification (tests).
    static void reset();

private:
    static void ask(QWidget* window);
};
