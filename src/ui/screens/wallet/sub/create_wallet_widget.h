#pragma once

#include "ui/widgets/activation_guard.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class QCheckBox;
class PillButton;

// The new wallet: the risk agreement, the phrase backup and the registration with the bridge.
class CreateWalletWidget : public QWidget {
    Q_OBJECT
public:
    explicit CreateWalletWidget(QWidget* parent = nullptr);

    // Without the agreement a toast; with it the phrase dialog, whose copy registers. Taken
    // once until the dialog has closed and the registration has answered.
    void exportKeys();
    // Registers the session's addresses under its invitation code, then opens the daemon.
    QCoro::Task<> register_(ActivationGuard::Hold hold = {});

    // The risk checkbox.
    bool agreed() const { return m_agreed; }

private:
    void redraw();

    bool m_agreed = false;
    PillButton* m_export;
    QCheckBox* m_risk;
    ActivationGuard m_exportGuard{QStringLiteral("Export Keys")};
};
