#pragma once

// Opens the logout confirmation over the current screen.
class ShowLogoutAlert {
public:
    static void showLogoutAlert();
};
