#pragma once

#include "ui/widgets/dimmed_page.h"

// The frame of most dialogs: a dimmed page (taps on it do nothing) with the child centred and
// the round close image under it, which closes the dialog.
class AlertCloseBg : public DimmedPage {
public:
    explicit AlertCloseBg(QWidget* child, QWidget* parent = nullptr);
};
