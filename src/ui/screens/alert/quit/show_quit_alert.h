#pragma once

#include <functional>

// Opens the quit confirmation; onConfirm runs when the user confirms.
class ShowQuitAlert {
public:
    static void showQuitAlert(std::function<void()> onConfirm);
};
