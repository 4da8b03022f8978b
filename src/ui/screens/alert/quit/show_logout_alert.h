#pragma once

class QWidget;

// Opens the logout confirmation over the current screen.
class ShowLogoutAlert {
public:
    static QWidget* showLogoutAlert();
};
