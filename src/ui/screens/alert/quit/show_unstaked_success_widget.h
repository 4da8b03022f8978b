#pragma once

#include "ui/ui_utils/card.h"

// The unstake is done: the deposit has been added to the balance, or there was none left to
// add (slashed). "Done" closes it.
class ShowUnstakedSuccessWidget : public Card {
public:
    static inline const QString message =
        QStringLiteral("The security deposit has been added to your balance.");
    static inline const QString slashedMessage =
        QStringLiteral("No security deposit was returned: it was slashed.");

    explicit ShowUnstakedSuccessWidget(QWidget* parent = nullptr);
};
