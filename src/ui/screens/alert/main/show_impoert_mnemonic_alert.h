#pragma once

#include <QString>
#include <functional>

class QWidget;

// Opens the import dialog (inside AlertCloseBg) over the current screen.
class ShowImpoertMnemonicAlert {
public:
    static QWidget* showImpoertMnemonicAlert(std::function<void(const QString&)> onConfirm);
};
