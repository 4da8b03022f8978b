#pragma once

#include "ui/ui_utils/card.h"
#include "ui/widgets/activation_guard.h"

#include <QStringList>
#include <functional>

class QLabel;

// Takes a pasted phrase: a click gives the grid the keyboard focus, then Ctrl-V (Command-V
// on macOS) or Meta-V reads the clipboard; exactly 12 parts split at single spaces fill
// the grid. Confirm closes the dialog and hands a pasted phrase to onConfirm.
class ImpoertMnemonicWidget : public Card {
public:
    static constexpr int wordCount = 12;

    explicit ImpoertMnemonicWidget(std::function<void(const QString&)> onConfirm,
                                   QWidget* parent = nullptr);

    void readClipboard();
    void confirm();

    // "" until a phrase of 12 words was pasted; kept exactly as pasted.
    const QString& phrase() const { return m_phrase; }
    const QStringList& words() const { return m_words; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();

    std::function<void(const QString&)> m_onConfirm;
    QString m_phrase;
    QStringList m_words;
    QWidget* m_grid;
    QList<QLabel*> m_cells;
    ActivationGuard m_confirm{QStringLiteral("Confirm"), this};
};
