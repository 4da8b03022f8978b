#pragma once

#include "common/enums.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class QLabel;

// The left card of the dashboard: the greeting, the settings entry, the main address with a
// copy icon, and the one button that starts, pauses and resumes the operator. It keeps the
// session's run state and tells the home screen when the operator starts or pauses.
class OperatorStatusWidget : public QWidget {
    Q_OBJECT
public:
    // The main wallet needs this many coins before the operator may start.
    static constexpr double minimumMainBalance = 0.5;
    // The stake-processing dialog follows the stake dialog after 200 µs, the next turn of
    // the event loop on a millisecond clock.
    static constexpr int processingDelayMs = 0;
    static inline const QString statusUnavailableText =
        QStringLiteral("Error or Current status not available");

    OperatorStatusWidget(std::function<void()> onOpenSetting,
                         std::function<void(bool)> onRunningChanged, QWidget* parent = nullptr);

    // The run button: the pause sequence while running, the start sequence otherwise.
    void onRunPressed();
    // What "Resume" in the resume dialog runs.
    void onResume();

private:
    static QCoro::Task<> startSequence(QPointer<OperatorStatusWidget> self);
    static QCoro::Task<> pauseSequence(QPointer<OperatorStatusWidget> self);
    static QCoro::Task<> resumeSequence(QPointer<OperatorStatusWidget> self);
    static QCoro::Task<> startReceiving(QPointer<OperatorStatusWidget> self);
    // The stake-processing dialog for the session's stake transaction, then the range step.
    void showStakeProcessing();
    // The range dialog, then the daemon is told to take transactions.
    void setRange();
    void setRunStatus(OPERATOR_RUN_STATUE status);
    void redraw();

    std::function<void()> m_onOpenSetting;
    std::function<void(bool)> m_onRunningChanged;
    QLabel* m_runButton;
};
