/*
 * Shows how many deposits are still under way after a pause and leaves in one of two ways. The
 * constructor builds the card and then starts the poller, whose results reach onStats. A tap on
 * the button goes through resume, which runs the callback and closes; a count of zero closes the
 * dialog from onStats and schedules the completion dialog instead.
 */
#include "ui/screens/alert/run/show_resume_widget.h"

#include "platform/logging.h"
#include "platform/scheduler.h"
#include "server/timers/polled_value.h"
#include "ui/screens/alert/run/show_done_alert.h"
#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"
#include "ui/widgets/open_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr double textBoxWidth = 660; // design units

// Returns the label it was given, so that calls can be nested around textLabel.
QLabel* boxed(QLabel* label) {
    label->setFixedWidth(ScreenUtils::px(textBoxWidth));
    label->setWordWrap(true);
    return label;
}

} // namespace

ShowResumeWidget::ShowResumeWidget(std::function<void()> onResume)
    : m_onResume(std::move(onResume)), m_polling(this, [this] { m_stats.stopTimer(); }) {
    setObjectName(QStringLiteral("resumeWidget"));
    QVBoxLayout* column = this->column();
    column->setSpacing(0);

    auto* resumeButton = new PillButton(QStringLiteral("Resume"));
    resumeButton->setObjectName(QStringLiteral("resumeButton"));
    connect(resumeButton, &QPushButton::clicked, this, [this] { resume(); });
    addTitleRow(textLabel(QStringLiteral("You have paused accepting \nnew transactions."),
                          QStringLiteral("resumeTitle"), 18, 400),
                resumeButton);
    column->addStretch(1);

    QLabel* ongoing = boxed(
        textLabel(QStringLiteral("Ongoing deposits"), QStringLiteral("ongoingLabel"), 18, 700));
    Theme::setRole(ongoing, "muted");
    column->addWidget(ongoing);
    m_pending = boxed(textLabel(QStringLiteral("0"), QStringLiteral("pendingCount"), 70, 400));
    column->addWidget(m_pending);
    column->addStretch(1);
    column->addWidget(boxed(textLabel(
        QStringLiteral("The operator will pause after the ongoing deposits are complete."),
        QStringLiteral("pauseNote"), 18, 700)));
    QLabel* warning =
        boxed(textLabel(QStringLiteral("Do not close the app before deposits are all complete."),
                        QStringLiteral("closeWarning"), 18, 700));
    Theme::setRole(warning, "warning");
    column->addWidget(warning);

    // Started after the labels are built, since onStats writes to m_pending. The "0" shown until
    // then is only a placeholder and closes nothing.
    m_stats.startGetProcessingStats(
        this, typedDelivery("ProcessingStatsServer", &ProcessingStatsServer::readPending,
                            [this](const auto& pending) { onStats(pending); }));
}

void ShowResumeWidget::resume() {
    if (!m_resume.begin()) return;
    // An empty std::function would throw when called, hence the test.
    const auto onResume = m_onResume;
    if (onResume) onResume();
    closeDialog(this);
}

// A poll without counts keeps the last ones on show, so a failed query is not mistaken for zero.
// With 2 peg-ins and 1 peg-out the label reads "3" and the dialog stays; 0 and 0 end it.
void ShowResumeWidget::onStats(const std::optional<ProcessingStatsServer::PendingCounts>& pending) {
    if (!m_polling.active() || !pending) return;
    m_pendingPegins = pending->pegins;
    m_pendingPegouts = pending->pegouts;
    m_pending->setText(QString::number(m_pendingPegins + m_pendingPegouts));
    if (m_pendingPegins + m_pendingPegouts != 0) return;
    // Stopped before closing, so that a late result returns at the active() test and cannot
    // schedule a second completion dialog.
    m_polling.stop();
    closeDialog(this);
    // The timer has no owner and the lambda captures nothing, as this widget may be gone when it
    // fires.
    Scheduler::instance().singleShot(doneDelayMs, nullptr, [] { ShowDoneAlert::showDoneAlert(); });
}
