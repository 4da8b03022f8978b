#pragma once

#include <QString>
#include <functional>

// Opens the phrase dialog over the current screen.
class ShowMnemonicAlert {
public:
    static void showMnemonic(bool isCreate, std::function<void(const QString&)> onCopied = {});
};
