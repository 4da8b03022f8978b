#pragma once

#include <QString>
#include <functional>

class QWidget;

// Opens the transaction range dialog over whatever shows.
class ShowSetRangeAlert {
public:
    static inline const QString route = QStringLiteral("setRangeAlert");

    // onConfirm runs once the daemon has taken the range, just before the dialog closes.
    static QWidget* showSetRangeAlert(std::function<void()> onConfirm);
};
