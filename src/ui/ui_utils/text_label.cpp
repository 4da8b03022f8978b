#include "ui/ui_utils/text_label.h"

#include "ui/ui_utils/screen_utils.h"

QLabel* textLabel(const QString& content, const QString& objectName, int designSize, int weight) {
    auto* label = new QLabel(content);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("font-size:%1px; font-weight:%2;")
                             .arg(ScreenUtils::px(designSize))
                             .arg(weight));
    return label;
}
