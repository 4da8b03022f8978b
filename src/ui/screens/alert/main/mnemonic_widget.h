#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

// The session phrase in a grid of three columns with a copy button. In create mode there
// is no close icon: copying is the only way out, and it hands the phrase to onCopied.
class MnemonicWidget : public QWidget {
public:
    MnemonicWidget(bool isCreate, std::function<void(const QString&)> onCopied,
                   QWidget* parent = nullptr);

    // Closes the dialog, puts the phrase on the clipboard, then onCopied or the success toast.
    void copy();

    const bool isCreate;
    QStringList words;

private:
    std::function<void(const QString&)> m_onCopied;
};
