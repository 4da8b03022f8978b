#pragma once

#include <QWidget>
#include <functional>

// The "Paste Code" question in a small white box; both buttons and a tap beside it close it.
class PasteCodeDialog : public QWidget {
public:
    PasteCodeDialog(const QString& code, std::function<void()> onPaste, QWidget* parent = nullptr);

    // Opens the dialog over the current route.
    static QWidget* show(const QString& code, std::function<void()> onPaste);
};
