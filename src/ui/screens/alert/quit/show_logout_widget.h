#pragma once

#include "ui/ui_utils/card.h"

class PillButton;

// Reminds the operator to back up the phrase before logging out. "Log Out" pauses a running
// operator first, then clears the session and leaves the login screen as the only route.
class ShowLogoutWidget : public Card {
public:
    static inline const QString message =
        QStringLiteral("Make sure to back up your \nsecret phrases before logging out.");

    explicit ShowLogoutWidget(QWidget* parent = nullptr);

    void logOut();
    // True from "Log Out" on: both buttons are then disabled.
    bool leaving() const { return m_leaving; }

private:
    PillButton* m_back;
    PillButton* m_logOut;
    bool m_leaving = false;
};
