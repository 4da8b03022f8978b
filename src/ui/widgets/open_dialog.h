#pragma once

#include "ui/ui_utils/theme.h"
#include "ui/widgets/dimmed_page.h"

#include <QColor>
#include <QString>
#include <functional>

// The page a dialog's content sits on: AlertCloseBg (with the close image under the content)
// or a bare dimmed page.
struct DialogFrame {
    bool closeIcon = true;
    DimmedPage::Style page;

    static DialogFrame alertClose() { return {}; }
    static DialogFrame dimmed(DimmedPage::Style page = {}) { return {false, page}; }
};

// Opens content as a dialog route named `name` over whatever shows, on its frame, with the
// barrier laid under the frame. Returns the dialog's page, or nullptr without a window; the
// Show…Alert openers hand it back, so that an activation can hold until the dialog closes.
QWidget* openDialog(QWidget* content, const QString& name,
                    DialogFrame frame = DialogFrame::alertClose(),
                    const QColor& barrier = Theme::dialogBarrier);

// Runs fn once when the dialog holding content leaves the route stack, however it goes: its
// close image, its own buttons, or the whole stack replaced. Nothing runs once content is gone.
void onDialogClosed(QWidget* content, std::function<void()> fn);
// The dialog holding content has a new title (its state changed, "Processing" to "Success"):
// the dialog takes it as its name, which assistive clients hear.
void retitleDialog(QWidget* content);
// Closes the dialog holding content when it is the top route; a dialog already gone, or one
// covered by another, is left alone.
void closeDialog(QWidget* content);
