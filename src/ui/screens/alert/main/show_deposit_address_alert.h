#pragma once

#include <QString>

class QWidget;

// Opens the deposit dialog: the main address as text and QR code, to fund it.
class ShowDepositAddressAlert {
public:
    static inline const QString route = QStringLiteral("depositAddressAlert");

    static QWidget* showDepositAddressAlert();
};
