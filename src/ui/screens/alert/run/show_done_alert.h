#pragma once

#include <QString>

class QWidget;

// Opens the completion dialog, which shows what the operator earned in the period just ended.
class ShowDoneAlert {
public:
    static inline const QString route = QStringLiteral("doneAlert");

    static QWidget* showDoneAlert();
};
