#pragma once

#include <functional>

class QWidget;

// Opens the quit confirmation; onConfirm runs when the user confirms.
class ShowQuitAlert {
public:
    static QWidget* showQuitAlert(std::function<void()> onConfirm);
};
