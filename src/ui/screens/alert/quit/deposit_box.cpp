#include "ui/screens/alert/quit/deposit_box.h"

#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

QWidget* depositBox(const QString& caption, int captionSize, const QString& objectName) {
    auto* box = new QWidget;
    box->setObjectName(objectName);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* title = textLabel(caption, objectName + QStringLiteral("Caption"), captionSize, 700);
    Theme::setRole(title, "muted");
    column->addWidget(title);
    column->addWidget(textLabel(QStringLiteral("1 ") + Theme::coinUnit,
                                objectName + QStringLiteral("Amount"), 70, 400));
    return box;
}
