#pragma once

#include <QString>
#include <functional>

// Opens the import dialog (inside AlertCloseBg) over the current screen.
class ShowImpoertMnemonicAlert {
public:
    static void showImpoertMnemonicAlert(std::function<void(const QString&)> onConfirm);
};
