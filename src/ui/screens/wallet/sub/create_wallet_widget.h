#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

class QCheckBox;
class PillButton;

// The new wallet: the risk agreement, the phrase backup and the registration with the bridge.
class CreateWalletWidget : public QWidget {
    Q_OBJECT
public:
    explicit CreateWalletWidget(QWidget* parent = nullptr);

    // Without the agreement a toast; with it the phrase dialog, whose copy registers.
    void exportKeys();
    // Registers the session's addresses under its invitation code, then opens the daemon.
    QCoro::Task<> register_();

    // The risk checkbox.
    bool agreed() const { return m_agreed; }

private:
    void redraw();

    bool m_agreed = false;
    PillButton* m_export;
    QCheckBox* m_risk;
};
