/*
 * Builds a label from design units and a theme role; it has no parent yet, so the caller must
 * place it or delete it.
 */
#include "ui/ui_utils/text_label.h"

#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/theme.h"

QLabel* textLabel(const QString& content, const QString& objectName, int designSize, int weight,
                  const char* role) {
    auto* label = new QLabel(content);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    Theme::setFont(label, ScreenUtils::px(designSize), QFont::Weight(weight));
    if (role) Theme::setRole(label, role);
    return label;
}
