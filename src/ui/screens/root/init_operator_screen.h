#pragma once

#include <QPixmap>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

class QPushButton;
class RoundedLinearProgressIndicator;
class ScheduledTimer;

// Installs the daemon from the bundle and leads on to the home or the login route.
class InitOperatorScreen : public QWidget {
    Q_OBJECT
public:
    explicit InitOperatorScreen(QWidget* parent = nullptr);
    ~InitOperatorScreen() override;

    QCoro::Task<> initOperator();
    void loadOpenHome();

    double progress = 0;
    int installStage = 0; // 0 installing, 1 installed, 2 install failed
    int openStage = 0;    // 0 not tried, 1 daemon opened with its keys, 2 that failed

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startProgressTimer();
    void cancelProgressTimer();
    void redraw();

    std::shared_ptr<ScheduledTimer> m_progressTimer;
    QPushButton* m_reloadLink;
    QPushButton* m_reloadOperatorLink;
    RoundedLinearProgressIndicator* m_bar;
    QPixmap m_background;
};
