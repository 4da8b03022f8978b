#pragma once

class QWidget;

// Opens the notice that the unstake is done and the deposit is back in the balance.
class ShowUnstakedSuccessAlert {
public:
    static QWidget* showUnstakedSuccessAlert();
};
