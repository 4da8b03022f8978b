#pragma once

#include "ui/ui_utils/card.h"
#include "ui/widgets/activation_guard.h"

#include <QVariant>

class CustomTextField;
class QLabel;

// Withdraws the whole balance of the three addresses to a typed address. The balance reads
// "0" until the explorer answers; a refused withdrawal keeps the dialog and what was typed.
class ShowWithdrawWidget : public Card {
public:
    static constexpr int maxAddressLength = 100;

    explicit ShowWithdrawWidget(QWidget* parent = nullptr);

    QString address() const { return m_address; }
    // The whole number 0 until the balances arrive, then the balance in coin units.
    QVariant balance() const { return m_balance; }
    // Sends the typed address as it stands; closes on success. One request at a time.
    void withdraw();

private:
    void setBalance(const QVariant& balance);

    QString m_address;
    QVariant m_balance = 0;
    CustomTextField* m_field;
    QLabel* m_amount;
    ActivationGuard m_withdraw{QStringLiteral("Withdraw"), this};
};
