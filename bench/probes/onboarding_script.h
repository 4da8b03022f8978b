#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class MyApp;

// Walks the real window through a new operator's onboarding as a user would (invitation code,
// create the wallet, copy the phrase, registration, OpenHome), then keeps it on the dashboard.
// Prints the memory and CPU figures to stdout ("name value" lines) and progress to stderr.
// Last, when given a hostile bridge, it asks that bridge once and prints the peak after it.
class OnboardingScript : public QObject {
public:
    struct Settings {
        QString invitationCode;
        int dashboardSeconds = 600; // time on the dashboard
        int idleSeconds = 300;      // the last part of it, measured for CPU and steady RSS
        int onboardingTimeoutSeconds = 180;
        // A bridge that sends a huge reply; when given, the last step asks it once.
        QString hostileBridgeUrl;
    };

    // Lives as a child of the window.
    OnboardingScript(MyApp& window, Settings settings);

private:
    enum class Step { Login, Wallet, Phrase, Home, Dashboard, Hostile };

    void tick();
    void askHostileBridge();
    void advance(Step next, const QString& what);
    void finish(int status);
    QString topRoute() const;
    template <typename T> T* find(const QString& name) const;

    MyApp& m_window;
    Settings m_settings;
    Step m_step = Step::Login;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastPeakKb = 0;
    qint64 m_dashboardStartMs = 0;
    double m_idleCpuStart = -1;
    QList<qint64> m_idleRssKb;
    bool m_hostileDone = false;
    qint64 m_hostileStartMs = 0;
};
