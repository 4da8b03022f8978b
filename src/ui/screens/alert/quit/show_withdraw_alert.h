#pragma once

class QWidget;

// Opens the withdraw dialog: the whole balance to an address the user types.
class ShowWithdrawAlert {
public:
    static QWidget* showWithdrawAlert();
};
