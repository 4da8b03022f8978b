#pragma once

#include "ui/ui_utils/card.h"

// Tells the operator that the deposit was slashed; every text is fixed, the remaining
// deposit ("0") included.
class ShowSlashedAlertWidget : public Card {
public:
    static inline const QString title = QStringLiteral("Your security deposit has\n been slashed.");
    static inline const QString reason =
        QStringLiteral("You were found to have acted maliciously as an operator. Your security "
                       "deposit has been slashed as a penalty.");
    static inline const QString advice =
        QStringLiteral("You can contact  Ombrix team or choose to quit operator in the settings.");

    explicit ShowSlashedAlertWidget(QWidget* parent = nullptr);
};
