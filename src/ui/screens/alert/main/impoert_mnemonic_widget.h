#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;

// Takes a pasted phrase: a click gives the grid the keyboard focus, then Ctrl-V (Command-V
// on macOS) or Meta-V reads the clipboard; exactly 12 parts split at single spaces fill
// the grid. Confirm closes the dialog and hands a pasted phrase to onConfirm.
class ImpoertMnemonicWidget : public QWidget {
public:
    static constexpr int wordCount = 12;

    explicit ImpoertMnemonicWidget(std::function<void(const QString&)> onConfirm,
                                   QWidget* parent = nullptr);

    void readClipboard();
    void confirm();

    QString phrase;
    QStringList words;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();

    std::function<void(const QString&)> m_onConfirm;
    QWidget* m_grid;
    QList<QLabel*> m_cells;
};
