#pragma once

#include "ui/ui_utils/card.h"
#include "ui/widgets/activation_guard.h"

#include <functional>

// Asks whether to quit the operator role: the deposit is unstaked and added to the balance.
class ShowQuitWidget : public Card {
public:
    static inline const QString message =
        QStringLiteral("Sure to quit operator? Your security deposit will \nbe unstaked and added "
                       "to your balance. You\u2019ll \nbe able to withdraw your funds afterward.");

    explicit ShowQuitWidget(std::function<void()> onConfirm, QWidget* parent = nullptr);

    // Runs onConfirm, then closes the dialog; once only.
    void confirm();

private:
    std::function<void()> m_onConfirm;
    ActivationGuard m_confirm{QStringLiteral("Confirm"), this};
};
