/*
 * Builds the completion dialog and fills in its amount once the daemon answers. The constructor
 * lays out the card with a zero amount, then starts readEarnings as a detached coroutine, which
 * passes the figure to setEarned. That figure is the session's periodEndEarnings less its
 * periodStartEarnings. OperatorHealth hears of the period's end whether or not the reply could be
 * used, and even if the dialog has gone by then; only the label needs it open.
 */
#include "ui/screens/alert/run/show_done_widget.h"

#include "common/common_info_helper.h"
#include "common/detached.h"
#include "common/number_format.h"
#include "common/operator_health.h"
#include "common/payload_error.h"
#include "common/result_map.h"
#include "network/apis/operator_api_service.h"
#include "network/apis/payload_reader.h"
#include "platform/logging.h"
#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"
#include "ui/widgets/open_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr double textBoxWidth = 660; // design units

} // namespace

ShowDoneWidget::ShowDoneWidget() {
    setObjectName(QStringLiteral("doneWidget"));
    QVBoxLayout* column = this->column();
    column->setSpacing(0);

    auto* doneButton = new PillButton(QStringLiteral("Done"));
    doneButton->setObjectName(QStringLiteral("doneButton"));
    connect(doneButton, &QPushButton::clicked, this, [this] { closeDialog(this); });
    addTitleRow(textLabel(QStringLiteral("Congratulations!"), QStringLiteral("doneTitle"), 18, 700),
                doneButton);
    column->addStretch(1);

    QLabel* youEarned =
        textLabel(QStringLiteral("You earned"), QStringLiteral("youEarnedLabel"), 18, 700);
    youEarned->setFixedWidth(ScreenUtils::px(textBoxWidth));
    Theme::setRole(youEarned, "muted");
    column->addWidget(youEarned);
    auto* amountRow = new QHBoxLayout;
    amountRow->setSpacing(10);
    m_amount = textLabel(NumberFormat::shortest(m_earned), QStringLiteral("earnedAmount"), 70, 400);
    amountRow->addWidget(m_amount);
    QLabel* unit = textLabel(earnedUnit, QStringLiteral("earnedUnit"), 70, 400);
    Theme::setRole(unit, "brandText");
    amountRow->addWidget(unit);
    amountRow->addStretch(1);
    column->addLayout(amountRow);
    column->addStretch(1);
    QLabel* period = textLabel(QStringLiteral("For your last operator period."),
                               QStringLiteral("periodNote"), 18, 700);
    period->setFixedWidth(ScreenUtils::px(textBoxWidth));
    column->addWidget(period);

    // Comes last because a QCoro task runs at once up to its first suspension, and setEarned
    // writes to m_amount, which must exist by then.
    startDetached(readEarnings(this));
}

// Static, with a QPointer in place of "this", because the dialog can be deleted while the query is
// awaited.
QCoro::Task<> ShowDoneWidget::readEarnings(QPointer<ShowDoneWidget> self) {
    OperatorApiService api;
    const QVariantMap earnings = co_await api.getEarnings();
    // A failed query leaves the period's end as it was and the amount at 0.0.
    if (isFailure(earnings)) {
        OperatorHealth::instance().periodCompleted(std::nullopt);
        co_return;
    }
    CommonInfoHelper& session = CommonInfoHelper::instance();
    try {
        // When wholeNumber throws, the assignment does not happen, so the session keeps its
        // previous periodEndEarnings.
        session.periodEndEarnings =
            PayloadReader::wholeNumber(earnings, QStringLiteral("total_earnings"));
    } catch (const PayloadError& e) {
        qCWarning(lcUi) << "completion: earnings not taken:" << e.what();
        OperatorHealth::instance().periodCompleted(std::nullopt);
        co_return;
    }
    // The difference is taken in whole numbers and divided only for display: a start of 150000000
    // and an end of 275000000 report 125000000 here and show 1.25 in the dialog.
    OperatorHealth::instance().periodCompleted(session.periodEndEarnings -
                                               session.periodStartEarnings);
    if (self)
        self->setEarned(double(session.periodEndEarnings - session.periodStartEarnings) /
                        100000000.0);
}

void ShowDoneWidget::setEarned(double earned) {
    m_earned = earned;
    m_amount->setText(NumberFormat::shortest(earned));
}
