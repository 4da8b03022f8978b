/*
 * Collects an address and asks the daemon to send the funds there, while the balance is fetched
 * separately for display. The field copies its text into m_address on each change, and withdraw()
 * hands that copy to a detached coroutine. Both coroutines can outlast the dialog, so they hold it
 * through a QPointer and test it after waiting. The balance shown takes no part in the request,
 * which carries just the address.
 */
#include "ui/screens/alert/quit/show_withdraw_widget.h"

#include "common/detached.h"
#include "common/number_format.h"
#include "common/result_map.h"
#include "network/apis/btc_api_service.h"
#include "network/apis/operator_api_service.h"
#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_field.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"
#include "ui/widgets/open_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The show callback captures the dialog as a plain pointer, so it may be called only after the
// QPointer test has passed. That test must come after the co_await, because the dialog can be
// destroyed during the wait.
QCoro::Task<> loadBalance(QPointer<ShowWithdrawWidget> dialog,
                          std::function<void(const QVariant&)> show) {
    BTCApiService explorer;
    const QVariantMap balances = co_await explorer.getBalances();
    // No balances this time: the dialog keeps its 0.
    if (!dialog || isFailure(balances)) co_return;
    show(balances.value(QStringLiteral("balance")));
}

// The address is taken by value so that it lives in the coroutine's frame across the wait. The
// unnamed Hold is there for its lifetime alone: it stays in the frame until the coroutine ends,
// which keeps a second request from starting meanwhile.
QCoro::Task<> send(QPointer<ShowWithdrawWidget> dialog, QString address, ActivationGuard::Hold) {
    OperatorApiService api;
    const QVariantMap result = co_await api.collectUtxos(address);
    // A refusal has shown its toast; the dialog stays with the address for another try.
    if (isFailure(result)) co_return;
    // The withdrawal has gone through even if the dialog went away first; then there is nothing
    // left to close.
    if (dialog) closeDialog(dialog);
}

} // namespace

ShowWithdrawWidget::ShowWithdrawWidget(QWidget* parent) : Card(Card::withdrawSize) {
    setParent(parent);
    setObjectName(QStringLiteral("withdrawWidget"));
    QVBoxLayout* column = this->column();
    column->setSpacing(0);

    column->addWidget(
        textLabel(QStringLiteral("Withdraw"), QStringLiteral("withdrawTitle"), 20, 700));
    column->addStretch(1);
    column->addWidget(
        textLabel(QStringLiteral("Address"), QStringLiteral("withdrawAddressLabel"), 20, 700));
    column->addSpacing(10);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("withdrawAddressBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    Theme::setRole(box, "greyBox");
    box->setFixedHeight(ScreenUtils::px(50));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(10, 0, 10, 0);
    QFont font = this->font();
    font.setPixelSize(ScreenUtils::px(18));
    // onChanged keeps m_address equal to the typed text, and withdraw() reads that member rather
    // than the field.
    m_field = new CustomTextField(
        {.text = {},
         .hintText = QStringLiteral("Enter ") + Theme::coinUnit + QStringLiteral(" address"),
         .lines = 1,
         .maxLength = maxAddressLength,
         .onChanged = [this](const QString& text) { m_address = text; },
         .style = font,
         .textAlign = Qt::AlignLeft,
         .hintColor = Theme::muted});
    m_field->setObjectName(QStringLiteral("withdrawAddress"));
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The field is a multi-line editor made to act as a single line: without wrapping, a long
    // address runs on sideways instead of breaking into rows that the fixed-height box would cut
    // off.
    m_field->setLineWrapMode(QPlainTextEdit::NoWrap);
    boxRow->addWidget(m_field, 1, Qt::AlignVCenter);
    column->addWidget(box);
    column->addSpacing(40);

    column->addWidget(
        textLabel(QStringLiteral("Amount"), QStringLiteral("withdrawAmountLabel"), 20, 700));
    m_amount = textLabel({}, QStringLiteral("withdrawAmount"), 50, 400);
    column->addWidget(m_amount);
    column->addSpacing(10);
    column->addStretch(1);
    auto* button = new PillButton(QStringLiteral("Withdraw"));
    button->setObjectName(QStringLiteral("withdrawConfirm"));
    button->setDesignSize(PillButton::withdrawSize);
    connect(button, &QPushButton::clicked, this, [this] { withdraw(); });
    column->addWidget(button, 0, Qt::AlignLeft);

    // The amount label was created empty; this gives it a zero with its unit before the query
    // starts.
    setBalance(0);
    // Must follow the creation of m_amount, which setBalance() writes to when the answer comes.
    startDetached(loadBalance(this, [this](const QVariant& b) { setBalance(b); }));
}

// While an earlier request still has its Hold, begin() gives one that tests false and the press is
// dropped.
void ShowWithdrawWidget::withdraw() {
    // Exactly as typed, even empty: the daemon says what is wrong with it.
    if (ActivationGuard::Hold hold = m_withdraw.begin()) startDetached(send(this, m_address, hold));
}

// Both the first zero and the fetched value pass through here, so balance() and the label agree.
void ShowWithdrawWidget::setBalance(const QVariant& balance) {
    m_balance = balance;
    m_amount->setText(NumberFormat::withUnit(NumberFormat::plain(balance)));
}
