#pragma once

#include "ui/ui_utils/card.h"

// The unstake is done: the deposit has been added to the balance. "Done" closes it.
class ShowUnstakedSuccessWidget : public Card {
public:
    explicit ShowUnstakedSuccessWidget(QWidget* parent = nullptr);
};
