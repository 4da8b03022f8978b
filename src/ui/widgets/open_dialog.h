#pragma once

#include "ui/ui_utils/theme.h"
#include "ui/widgets/dimmed_page.h"

#include <QColor>
#include <QString>

// The page a dialog's content sits on: AlertCloseBg (with the close image under the content)
// or a bare dimmed page.
struct DialogFrame {
    bool closeIcon = true;
    DimmedPage::Style page;

    static DialogFrame alertClose() { return {}; }
    static DialogFrame dimmed(DimmedPage::Style page = {}) { return {false, page}; }
};

// Opens content as a dialog route named `name` over whatever shows, on its frame, with the
// barrier laid under the frame. Returns the dialog's page, or nullptr without a window.
QWidget* openDialog(QWidget* content, const QString& name,
                    DialogFrame frame = DialogFrame::alertClose(),
                    const QColor& barrier = Theme::dialogBarrier);
