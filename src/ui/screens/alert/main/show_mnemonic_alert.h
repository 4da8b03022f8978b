#pragma once

#include <QString>
#include <functional>

class QWidget;

// Opens the phrase dialog over the current screen.
class ShowMnemonicAlert {
public:
    static QWidget* showMnemonic(bool isCreate, std::function<void(const QString&)> onCopied = {});
};
