/*
 * Shows the deposit at stake with a warning text and passes the user's consent to the callback
 * given at construction. The Confirm button leads to confirm(), which takes the guard, runs the
 * callback and closes the dialog, in that order.
 */
#include "ui/screens/alert/quit/show_quit_widget.h"

#include "ui/screens/alert/quit/deposit_box.h"
#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/text_label.h"
#include "ui/widgets/open_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

ShowQuitWidget::ShowQuitWidget(std::function<void()> onConfirm, QWidget* parent)
    : Card(Card::dialogSize), m_onConfirm(std::move(onConfirm)) {
    setParent(parent);
    setObjectName(QStringLiteral("quitWidget"));
    QVBoxLayout* column = this->column();

    auto* confirmButton = new PillButton(QStringLiteral("Confirm"));
    confirmButton->setObjectName(QStringLiteral("quitConfirm"));
    connect(confirmButton, &QPushButton::clicked, this, [this] { confirm(); });
    addTitleRow(textLabel(QStringLiteral("Quit Operator"), QStringLiteral("quitTitle"), 19, 400),
                confirmButton);
    column->addStretch(1);
    column->addWidget(depositBox(QStringLiteral("Refundable Security Deposit"), 18,
                                 QStringLiteral("quitDeposit")));
    column->addStretch(1);
    column->addWidget(textLabel(message, QStringLiteral("quitMessage"), 18, 700));
}

void ShowQuitWidget::confirm() {
    // A press that the guard turns down ends here, so the callback does not start a second
    // unstake.
    if (!m_confirm.begin()) return;
    // onConfirm starts the unstake before this dialog goes; it must not reach into it.
    const auto onConfirm = m_onConfirm;
    // An empty callback is skipped, since calling an empty std::function throws; the dialog still
    // closes.
    if (onConfirm) onConfirm();
    closeDialog(this);
}
