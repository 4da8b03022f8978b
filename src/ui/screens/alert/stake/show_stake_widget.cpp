/*
 * Asks for the one-coin deposit and sends the stake request. A tap runs stake, which takes a hold
 * on m_stake and starts sendStake detached; on success that stores the transaction id in the
 * session, closes the dialog and runs the callback, in this order.
 */
#include "ui/screens/alert/stake/show_stake_widget.h"

#include "common/common_info_helper.h"
#include "common/detached.h"
#include "common/result_map.h"
#include "network/apis/operator_api_service.h"
#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"
#include "ui/widgets/open_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

ShowStakeWidget::ShowStakeWidget(std::function<void()> onStaked) : m_onStaked(std::move(onStaked)) {
    setObjectName(QStringLiteral("stakeWidget"));
    QVBoxLayout* column = this->column();
    column->setSpacing(0);

    auto* stakeButton = new PillButton(QStringLiteral("Stake"));
    stakeButton->setObjectName(QStringLiteral("stakeButton"));
    connect(stakeButton, &QPushButton::clicked, this, [this] { stake(); });
    addTitleRow(textLabel(QStringLiteral("Stake"), QStringLiteral("stakeTitle"), 36, 700),
                stakeButton);
    column->addStretch(1);

    column->addWidget(
        textLabel(QStringLiteral("1 ") + Theme::coinUnit, QStringLiteral("stakeAmount"), 70, 600));
    column->addStretch(1);
    QLabel* text =
        textLabel(QStringLiteral("Stake 1 ") + Theme::coinUnit +
                      QStringLiteral(" as a security deposit to activate the operator role. You "
                                     "can unstake the funds when you quit."),
                  QStringLiteral("stakeText"), 18, 700);
    text->setWordWrap(true);
    column->addWidget(text);
}

void ShowStakeWidget::stake() {
    if (ActivationGuard::Hold hold = m_stake.begin()) startDetached(sendStake(this, hold));
}

// The unnamed Hold lives in the coroutine's frame, so the guard stays taken across the await and
// is let go at every exit, which allows another try after a refusal.
QCoro::Task<> ShowStakeWidget::sendStake(QPointer<ShowStakeWidget> self, ActivationGuard::Hold) {
    OperatorApiService api;
    const QVariantMap result = co_await api.stake();
    // A refusal has had its toast; the dialog stays for another try.
    if (isFailure(result)) co_return;
    // Stored before the test of self: the stake has been taken even if the dialog has gone.
    CommonInfoHelper::instance().stakeTxId = result.value(QStringLiteral("txid")).toString();
    if (!self) co_return;
    // Copied first, because the widget must not be used after closeDialog.
    const auto onStaked = self->m_onStaked;
    closeDialog(self);
    if (onStaked) onStaked();
}
