/*
 * Shows a card with a greeting, the session's address and one large button, and runs the start,
 * pause and resume sequences behind that button. The run state is kept in CommonInfoHelper rather
 * than in the card, and redraw reads it back from there. Starting can pass through a chain of
 * dialogs, where the callback of one opens the next. The sequences are coroutines that reach the
 * card through a QPointer, as it may be gone after a wait. A Hold travels along the chain, and a
 * press that gets none is ignored.
 */
#include "ui/screens/home/subs/operator_status_widget.h"

#include "common/common_info_helper.h"
#include "common/detached.h"
#include "common/event_bus.h"
#include "platform/scheduler.h"
#include "server/operator_run.h"
#include "ui/screens/alert/main/show_deposit_address_alert.h"
#include "ui/screens/alert/run/show_resume_alert.h"
#include "ui/screens/alert/run/show_set_range_alert.h"
#include "ui/screens/alert/stake/show_stake_alert.h"
#include "ui/screens/home/subs/home_layout.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/clickable.h"
#include "ui/ui_utils/copy_text.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr double runButtonSide = 260; // design units

QString runImage(OPERATOR_RUN_STATUE status) {
    return status == OPERATOR_RUN_STATUE::OPERATOR_RUN ? QStringLiteral("resume")
                                                       : QStringLiteral("start_operator");
}

} // namespace

OperatorStatusWidget::OperatorStatusWidget(std::function<void()> onOpenSetting,
                                           std::function<void(bool)> onRunningChanged,
                                           QWidget* parent)
    : QWidget(parent), m_onOpenSetting(std::move(onOpenSetting)),
      m_onRunningChanged(std::move(onRunningChanged)) {
    setObjectName(QStringLiteral("operatorStatus"));
    setFixedSize(ScreenUtils::px(HomeLayout::statusCardWidth),
                 ScreenUtils::px(HomeLayout::cardHeight));
    auto* column = new QVBoxLayout(this);
    const int margin = ScreenUtils::px(36);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(ScreenUtils::px(24));

    auto* greeting = new QHBoxLayout;
    greeting->addWidget(textLabel(QStringLiteral("Hello"), QStringLiteral("statusHello"), 60, 700),
                        1, Qt::AlignVCenter);
    QLabel* setting =
        ImageUtil::sizeImage(QStringLiteral("setting"), {ScreenUtils::du(48), ScreenUtils::du(48)},
                             ImageUtil::Fit::Contain);
    setting->setObjectName(QStringLiteral("statusSetting"));
    setting->setToolTip(QStringLiteral("Settings"));
    Clickable::attach(
        setting,
        [this] {
            if (m_onOpenSetting) m_onOpenSetting();
        },
        QStringLiteral("Settings"));
    greeting->addWidget(setting, 0, Qt::AlignVCenter);
    column->addLayout(greeting);

    auto* chip = new QWidget;
    chip->setObjectName(QStringLiteral("statusAddressChip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    Theme::setRole(chip, "whiteChip");
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(ScreenUtils::px(24), ScreenUtils::px(14), ScreenUtils::px(20),
                                ScreenUtils::px(14));
    const QString address = CommonInfoHelper::instance().mainAddress;
    chipRow->addWidget(textLabel(CommonInfoHelper::getShortAddress2(address),
                                 QStringLiteral("statusAddress"), 24, 500),
                       1);
    QLabel* copy =
        ImageUtil::sizeImage(QStringLiteral("paste_icon"),
                             {ScreenUtils::du(32), ScreenUtils::du(32)}, ImageUtil::Fit::Contain);
    copy->setObjectName(QStringLiteral("statusCopy"));
    copy->setToolTip(QStringLiteral("Copy"));
    // The session's address at the time of the tap, whole.
    Clickable::attach(
        copy, [] { copyWithToast(CommonInfoHelper::instance().mainAddress); },
        QStringLiteral("Copy address"));
    chipRow->addWidget(copy);
    column->addWidget(chip);
    // This stretch and its equal below the button keep it in the middle of the space left under
    // the chip.
    column->addStretch(1);

    m_runButton = new QLabel;
    m_runButton->setObjectName(QStringLiteral("runButton"));
    m_runButton->setFixedSize(ScreenUtils::px(runButtonSide), ScreenUtils::px(runButtonSide));
    m_runButton->setScaledContents(true);
    Clickable::attach(m_runButton, [this] { onRunPressed(); });
    column->addWidget(m_runButton, 0, Qt::AlignHCenter);
    column->addStretch(1);

    eventBus.on<UpdateStateEvent>(this, [this](const UpdateStateEvent&) {
        // Whatever the event carries: an unstaked operator is not started in this run.
        setRunStatus(OPERATOR_RUN_STATUE::OPERATOR_NON);
    });
    redraw();
}

// Chooses by the run state: a running operator is paused, while in other states, paused included,
// the start sequence runs. The hold is moved into the coroutine, whose frame keeps it until the
// task ends.
void OperatorStatusWidget::onRunPressed() {
    Hold hold = m_run.begin();
    if (!hold) return;
    if (CommonInfoHelper::instance().runStatus == OPERATOR_RUN_STATUE::OPERATOR_RUN)
        startDetached(pauseSequence(this, std::move(hold)));
    else
        startDetached(startSequence(this, std::move(hold)));
}

// Called from the resume dialog, still within the sequence the pause began, so the hold is
// extended instead of begun anew.
void OperatorStatusWidget::onResume() {
    startDetached(resumeSequence(this, m_run.extend()));
}

// Asks OperatorRun which step is due and opens its dialog. Stake leads on to the stake-processing
// dialog, that one to the range dialog, and the range dialog's callback starts receiving; a later
// step can also be entered directly. Stop opens nothing.
QCoro::Task<> OperatorStatusWidget::startSequence(QPointer<OperatorStatusWidget> self, Hold hold) {
    // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
    const std::function<bool()> stillWanted = [self] { return !self.isNull(); };
    const OperatorRun::StartStep step = co_await OperatorRun::startStep(stillWanted);
    if (!self) co_return;
    switch (step) {
    case OperatorRun::StartStep::Deposit:
        hold.untilClosed(ShowDepositAddressAlert::showDepositAddressAlert());
        co_return;
    case OperatorRun::StartStep::Range: self->setRange(hold); co_return;
    case OperatorRun::StartStep::StakeProcessing: self->showStakeProcessing(hold); co_return;
    case OperatorRun::StartStep::Stake:
        // The lambda tests self before it touches m_run, as the card may be gone when the dialog
        // calls back. The hold is extended when the delay is scheduled, not when it ends, so the
        // wait itself is covered.
        hold.untilClosed(ShowStakeAlert::showStakeAlert([self] {
            if (!self) return;
            // The stake dialog has closed: the sequence holds on until the next one opens.
            Scheduler::instance().singleShot(
                processingDelayMs, self,
                [self, next = self->m_run.extend()] { self->showStakeProcessing(next); });
        }));
        co_return;
    case OperatorRun::StartStep::Stop: co_return;
    }
}

void OperatorStatusWidget::showStakeProcessing(const Hold& hold) {
    QPointer<OperatorStatusWidget> self(this);
    hold.untilClosed(ShowStakeAlert::showStakeProcessingAlert(
        [self] {
            if (self) self->setRange(self->m_run.extend());
        },
        CommonInfoHelper::instance().stakeTxId));
}

// The callback keeps its own copy of m_run, so it can extend the hold without touching a card that
// may be gone.
void OperatorStatusWidget::setRange(const Hold& hold) {
    QPointer<OperatorStatusWidget> self(this);
    // The start goes out (and sets the run state) even should the card be gone by then.
    hold.untilClosed(ShowSetRangeAlert::showSetRangeAlert(
        [self, run = m_run]() mutable { startDetached(startReceiving(self, run.extend())); }));
}

// The unnamed Hold is taken for its lifetime alone: a by-value parameter stays in the coroutine
// frame until the task ends.
QCoro::Task<> OperatorStatusWidget::startReceiving(QPointer<OperatorStatusWidget> self, Hold) {
    // Awaited into a variable: GCC 12 resumes a dead frame when co_await sits in a condition.
    const bool started = co_await OperatorRun::startReceiving();
    // A start that did not succeed leaves the button as it is and reports nothing to the callback.
    if (!started) co_return;
    if (!self) co_return;
    if (self->m_onRunningChanged) self->m_onRunningChanged(true);
    self->redraw();
}

// Waits for the pause call to finish, then opens the resume dialog and reports the change. That
// dialog's callback leads back to running without going through the start steps.
QCoro::Task<> OperatorStatusWidget::pauseSequence(QPointer<OperatorStatusWidget> self, Hold hold) {
    co_await OperatorRun::pauseReceiving();
    if (self) {
        hold.untilClosed(ShowResumeAlert::showResumeAlert([self] {
            if (self) self->onResume();
        }));
        if (self->m_onRunningChanged) self->m_onRunningChanged(false);
    }
    // Outside the test of self: the session's state has to change even when the card is gone. It
    // comes before redraw, which reads it.
    CommonInfoHelper::instance().setRunStatus(OPERATOR_RUN_STATUE::OPERATOR_PAUSE);
    if (self) self->redraw();
}

QCoro::Task<> OperatorStatusWidget::resumeSequence(QPointer<OperatorStatusWidget> self, Hold) {
    co_await OperatorRun::resumeReceiving();
    if (self && self->m_onRunningChanged) self->m_onRunningChanged(true);
    CommonInfoHelper::instance().setRunStatus(OPERATOR_RUN_STATUE::OPERATOR_RUN);
    // Tested again because the callback above could have destroyed the card.
    if (self) self->redraw();
}

void OperatorStatusWidget::setRunStatus(OPERATOR_RUN_STATUE status) {
    CommonInfoHelper::instance().setRunStatus(status);
    redraw();
}

void OperatorStatusWidget::redraw() {
    const QString image = runImage(CommonInfoHelper::instance().runStatus);
    m_runButton->setPixmap(ImageUtil::pixmap(image));
    m_runButton->setProperty("image", image);
    // Names what a press does, not the picture: OPERATOR_RUN gives the image resume and the action
    // Pause, other states give start_operator and Start.
    const QString action =
        image == QStringLiteral("resume") ? QStringLiteral("Pause") : QStringLiteral("Start");
    m_runButton->setToolTip(action);
    Accessibility::setName(m_runButton, action);
}
