#pragma once

#include "ui/ui_utils/card.h"
#include "ui/widgets/activation_guard.h"

#include <QPointer>
#include <functional>
#include <qcoro/qcorotask.h>

// The stake dialog: one coin as the security deposit. Each tap on "Stake" sends one stake
// request (a tap while one is under way is dropped); a refused one leaves the dialog open
// for another try.
class ShowStakeWidget : public Card {
public:
    explicit ShowStakeWidget(std::function<void()> onStaked);

    void stake();

private:
    static QCoro::Task<> sendStake(QPointer<ShowStakeWidget> self, ActivationGuard::Hold hold);

    std::function<void()> m_onStaked;
    ActivationGuard m_stake{QStringLiteral("Stake"), this};
};
