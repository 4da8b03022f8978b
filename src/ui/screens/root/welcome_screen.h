#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

// The first screen: the logo on white while the session loads.
class WelcomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeScreen(QWidget* parent = nullptr);
    QCoro::Task<> initApp();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class QLabel* m_problem;
};
