#pragma once

#include <QString>

// Opens the deposit dialog: the main address as text and QR code, to fund it.
class ShowDepositAddressAlert {
public:
    static inline const QString route = QStringLiteral("depositAddressAlert");

    static void showDepositAddressAlert();
};
