#pragma once

#include <QString>

// One notification as the desktop shows it.
struct DesktopNotice {
    // The urgency levels of the desktop's notification service.
    enum class Urgency : uchar { Low = 0, Normal = 1, Critical = 2 };

    QString summary;
    QString body;
    Urgency urgency = Urgency::Normal;
};

// Tells the user something through the desktop's notification service.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // Returns at once; without a notification service nothing is shown.
    virtual void notify(const DesktopNotice& notice) = 0;

    static DesktopNotifier& instance();
    // Replaces the process-wide notifier (tests); nullptr restores the real one.
    static void setInstance(DesktopNotifier* notifier);
};

// org.freedesktop.Notifications on the session bus. The call is asynchronous: a slow or
// missing service never holds up the UI thread.
class DBusDesktopNotifier : public DesktopNotifier {
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    // The application's name, and the icon and desktop entry it is installed under.
    static inline const QString appName = QStringLiteral("Ombrix");
    static inline const QString desktopEntry = QStringLiteral("ombrix");

    void notify(const DesktopNotice& notice) override;
};
