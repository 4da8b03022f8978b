#pragma once

class QWidget;

// Opens the notice that the security deposit has been slashed.
class ShowSlashedAlert {
public:
    static QWidget* showSlashedAlert();
};
