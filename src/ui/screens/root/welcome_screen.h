#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

// The first screen: the logo on white while the session loads.
class WelcomeScreen : public QWidget {
    Q_OBJECT
public:
    // Shown while the stored session has not loaded after keyringWaitMs.
    static inline const QString waitingForKeyring =
        QStringLiteral("Waiting for the desktop keyring to be unlocked.");
    static constexpr int keyringWaitMs = 5000;

    explicit WelcomeScreen(QWidget* parent = nullptr);
    QCoro::Task<> initApp();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class QLabel* m_problem;
};
