#pragma once

#include <QWidget>
#include <memory>

class QLineEdit;
class ScheduledTimer;

// Six single-character cells over one hidden input. A long press (or the context menu, or
// the paste key) offers the clipboard's first six characters in the "Paste Code" dialog.
class CodeField : public QWidget {
    Q_OBJECT
public:
    static constexpr int length = 6;
    static constexpr int completeDelayMs = 300;
    static constexpr int longPressMs = 500;

    explicit CodeField(QWidget* parent = nullptr);
    ~CodeField() override;

    QString text() const;
    QLineEdit* input() const { return m_input; }
    // Reads the clipboard and, when it holds text, asks whether to paste its start.
    void offerPaste();

Q_SIGNALS:
    // Six characters, 300 ms after the sixth arrived.
    void completed(const QString& code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onTextChanged(const QString& text);
    void cancel(std::shared_ptr<ScheduledTimer>& timer);

    QLineEdit* m_input;
    std::shared_ptr<ScheduledTimer> m_completeTimer;
    std::shared_ptr<ScheduledTimer> m_longPressTimer;
};
