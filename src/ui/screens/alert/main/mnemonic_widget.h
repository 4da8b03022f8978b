#pragma once

#include "ui/ui_utils/card.h"
#include "ui/widgets/activation_guard.h"

#include <QStringList>
#include <functional>

// The session phrase in a grid of three columns with a copy button. In create mode there
// is no close icon: copying is the only way out, and it hands the phrase to onCopied.
class MnemonicWidget : public Card {
public:
    MnemonicWidget(bool isCreate, std::function<void(const QString&)> onCopied,
                   QWidget* parent = nullptr);

    // Closes the dialog, puts the phrase on the clipboard, then onCopied or the success toast.
    void copy();

private:
    const bool m_isCreate;
    const QStringList m_words;
    std::function<void(const QString&)> m_onCopied;
    ActivationGuard m_copy{QStringLiteral("copy"), this};
};
