#pragma once

#include <QWidget>
#include <functional>

// The "Paste Code" confirmation over a dimmed window; both buttons close it.
class PasteCodeDialog : public QWidget {
public:
    PasteCodeDialog(const QString& code, std::function<void()> onPaste, QWidget* parent = nullptr);

    // Opens the dialog over the current route.
    static void show(const QString& code, std::function<void()> onPaste);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* m_box;
};
