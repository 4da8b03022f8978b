#pragma once

#include "ui/ui_utils/card.h"

// The deposit dialog's card: the session's main address as a QR code (the address alone),
// shortened as text, with a copy icon that copies it whole.
class ShowDepositAddressWidget : public Card {
public:
    ShowDepositAddressWidget();
};
