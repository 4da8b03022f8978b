/*
 * Gives copying one shared path: clipboard first, then the confirmation.
 */
#include "ui/ui_utils/copy_text.h"

#include "common/toast.h"

#include <QClipboard>
#include <QGuiApplication>

void copyWithToast(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    Toast::showSuccessToast();
}
