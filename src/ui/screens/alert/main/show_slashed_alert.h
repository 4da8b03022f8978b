#pragma once

// Opens the notice that the security deposit has been slashed.
class ShowSlashedAlert {
public:
    static void showSlashedAlert();
};
