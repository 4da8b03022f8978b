/*
 * Shows the progress of an unstake as three icons and a deposit figure, both refreshed from a
 * repeated stake status query. The constructor builds the labels, draws them once and then starts
 * the query; onStatus() stores each accepted answer and has redraw() turn it into icons. The final
 * status fires two events, closes the dialog and schedules the success notice. m_polling ties the
 * timer's stop to this dialog and also tells onStatus() whether answers still count.
 */
#include "ui/screens/alert/quit/show_quit_processing_widget.h"

#include "common/event_bus.h"
#include "platform/scheduler.h"
#include "server/timers/check_stake_status_server.h"
#include "ui/screens/alert/quit/deposit_box.h"
#include "ui/screens/alert/quit/show_unstaked_success_alert.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"
#include "ui/widgets/open_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// These names serve both as the picture to load and as the state that stepImage() reports.
const QString doneImage = QStringLiteral("status_icon_ok");
const QString pendingImage = QStringLiteral("pending_icon");

struct Step {
    const char* title;
    const char* word;
};
// The order must match stepsDone(): a count of 2 ticks the first two entries. The length must also
// match m_icons, which the constructor fills with the same index.
constexpr std::array<Step, 3> steps{{
    {"All deposits", "finished"},
    {"Finish remaining", "withdraw"},
    {"Unstake security", "deposit"},
}};

} // namespace

ShowQuitProcessingWidget::ShowQuitProcessingWidget(QWidget* parent)
    : Card(Card::dialogSize),
      m_polling(this, [] { CheckStakeStatusServer::instance().stopTimer(); }) {
    setParent(parent);
    setObjectName(QStringLiteral("quitProcessingWidget"));
    QVBoxLayout* column = this->column();

    auto* heading = new QWidget;
    auto* headingColumn = new QVBoxLayout(heading);
    headingColumn->setContentsMargins(0, 0, 0, 0);
    headingColumn->addWidget(
        textLabel(QStringLiteral("Processing"), QStringLiteral("quitProcessingTitle"), 18, 700));
    QLabel* warning = textLabel(QStringLiteral("Do not close the app"),
                                QStringLiteral("quitProcessingWarning"), 18, 700);
    Theme::setRole(warning, "warning");
    headingColumn->addWidget(warning);
    // A label in the shape of a button; tapping it does nothing.
    auto* busy = new PillButton(QStringLiteral("processing"), PillButton::Tone::Secondary);
    busy->setObjectName(QStringLiteral("quitProcessingBusy"));
    busy->setDesignSize({180, 70});
    busy->setCursor(Qt::ArrowCursor);
    // Keeps the keyboard focus off a button that has no action.
    busy->setFocusPolicy(Qt::NoFocus);
    addTitleRow(heading, busy);
    column->addStretch(1);
    QWidget* deposit = depositBox(QStringLiteral("Refundable Security Deposit"), 19,
                                  QStringLiteral("quitProcessingDeposit"));
    // depositBox() returns just the container, so the label is found by the name built there: the
    // object name plus "Amount". redraw() uses the pointer unchecked, so the two names must stay
    // in step.
    m_deposit = deposit->findChild<QLabel*>(QStringLiteral("quitProcessingDepositAmount"));
    column->addWidget(deposit);
    column->addStretch(1);

    auto* stepRow = new QHBoxLayout;
    for (int i = 0; i < int(steps.size()); ++i) {
        auto* step = new QVBoxLayout;
        step->setSpacing(0);
        m_icons[i] = new QLabel;
        m_icons[i]->setObjectName(QStringLiteral("quitStep%1Icon").arg(i + 1));
        m_icons[i]->setFixedSize(ScreenUtils::px(30), ScreenUtils::px(30));
        m_icons[i]->setScaledContents(true);
        step->addWidget(m_icons[i], 0, Qt::AlignHCenter);
        step->addSpacing(5);
        // The second half of each pair ends the object name, so the first step's labels are
        // quitStep1Title and quitStep1Word.
        const std::pair<const char*, const char*> texts[] = {{steps[i].title, "Title"},
                                                             {steps[i].word, "Word"}};
        for (const auto& [text, part] : texts) {
            QLabel* label = textLabel(QString::fromUtf8(text),
                                      QStringLiteral("quitStep%1%2").arg(i + 1).arg(part), 14, 700);
            label->setAlignment(Qt::AlignHCenter);
            step->addWidget(label);
        }
        // Stretches go between the steps and not before the first, so the row spans the card from
        // edge to edge.
        if (i > 0) stepRow->addStretch(1);
        stepRow->addLayout(step);
    }
    column->addLayout(stepRow);
    // The starting status, PEGIN_TO_BE_FINISHED, counts as 0 steps, so all three icons begin as
    // pending.
    redraw();

    // Started last, because onStatus() writes to the icons and the deposit label, which must exist
    // by then.
    CheckStakeStatusServer::instance().startCheckStatus(
        this, [this](STAKE_STATUS status) { onStatus(status); });
}

// The result is a count, not an index: UNSTAKE_SUBMITTED gives 2, which ticks icons 0 and 1 and
// leaves icon 2 pending. A failed submission also stays at 2, so the ticks already earned remain.
// A status not listed counts as 0.
int ShowQuitProcessingWidget::stepsDone(STAKE_STATUS status) {
    switch (status) {
    case STAKE_STATUS::PEGOUT_TO_BE_FINISHED: return 1;
    case STAKE_STATUS::UNSTAKE_TO_BE_SUBMITTED:
    case STAKE_STATUS::UNSTAKE_SUBMITTED:
    case STAKE_STATUS::UNSTAKE_SUBMITTED_FAILED: return 2;
    case STAKE_STATUS::UNSTAKE_ED: return 3;
    default: return 0;
    }
}

// The step counts from 0, while the object names count from 1. A step outside 0 to 2 makes at()
// throw.
QString ShowQuitProcessingWidget::stepImage(int step) const {
    return m_icons.at(step)->property("image").toString();
}

void ShowQuitProcessingWidget::onStatus(STAKE_STATUS status) {
    // A query still in flight when the dialog closed changes nothing.
    if (!m_polling.active()) return;
    m_latestStatus = status;
    redraw();
    // The events and the closing below belong to the final status alone; any other status just
    // redraws.
    if (status != STAKE_STATUS::UNSTAKE_ED) return;
    eventBus.fire(ShowWithdrawIconEvent{true});
    eventBus.fire(ShowQuitEvent{});
    closeDialog(this);
    // The callback captures nothing and is given no owner, since this dialog is already closing
    // when the delay runs out.
    Scheduler::instance().singleShot(unstakedDelayMs, nullptr,
                                     [] { ShowUnstakedSuccessAlert::showUnstakedSuccessAlert(); });
}

void ShowQuitProcessingWidget::redraw() {
    // Each status query also brings the deposit the bridge still holds.
    m_deposit->setText(depositText());
    const int done = stepsDone(m_latestStatus);
    for (int i = 0; i < int(m_icons.size()); ++i) {
        const QString& image = i < done ? doneImage : pendingImage;
        m_icons[i]->setPixmap(ImageUtil::pixmap(image));
        // A pixmap does not carry its name, so the name is kept beside it for stepImage().
        m_icons[i]->setProperty("image", image);
        // The picture is the step's state; a client hears it change.
        Accessibility::setName(m_icons[i],
                               i < done ? QStringLiteral("Done") : QStringLiteral("Pending"));
    }
}
