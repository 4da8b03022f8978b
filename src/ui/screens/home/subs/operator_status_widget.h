#pragma once

#include "common/enums.h"
#include "ui/widgets/activation_guard.h"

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
    // The stake-processing dialog follows the stake dialog after 200 µs, the next turn of
    // the event loop on a millisecond clock.
    static constexpr int processingDelayMs = 0;

    OperatorStatusWidget(std::function<void()> onOpenSetting,
                         std::function<void(bool)> onRunningChanged, QWidget* parent = nullptr);

    // The run button: the pause sequence while running, the start sequence otherwise. A press
    // while an earlier sequence or a dialog it opened is still under way is dropped.
    void onRunPressed();
    // What "Resume" in the resume dialog runs.
    void onResume();

private:
    using Hold = ActivationGuard::Hold;
    static QCoro::Task<> startSequence(QPointer<OperatorStatusWidget> self, Hold hold);
    static QCoro::Task<> pauseSequence(QPointer<OperatorStatusWidget> self, Hold hold);
    static QCoro::Task<> resumeSequence(QPointer<OperatorStatusWidget> self, Hold hold);
    static QCoro::Task<> startReceiving(QPointer<OperatorStatusWidget> self, Hold hold);
    // The stake-processing dialog for the session's stake transaction, then the range step.
    void showStakeProcessing(const Hold& hold);
    // The range dialog, then the daemon is told to take transactions.
    void setRange(const Hold& hold);
    void setRunStatus(OPERATOR_RUN_STATUE status);
    void redraw();

    std::function<void()> m_onOpenSetting;
    std::function<void(bool)> m_onRunningChanged;
    QLabel* m_runButton;
    ActivationGuard m_run{QStringLiteral("the run button")};
};
