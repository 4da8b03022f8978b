#pragma once

#include "common/enums.h"
#include "ui/ui_utils/card.h"
#include "ui/widgets/activation_guard.h"
#include "ui/widgets/dialog_polling.h"

#include <QString>
#include <QUrl>
#include <functional>

class QLabel;

// The stake-processing dialog: the stake transaction and, from the stake-status poller that
// runs exactly while it is open, whether the stake is done ("Success") or not ("Processing").
class ShowStakeProcessingWidget : public Card {
public:
    ShowStakeProcessingWidget(const QString& hash, std::function<void()> onDone);

    STAKE_STATUS status() const { return m_status; }
    // Closes the dialog; onDone follows only when the stake has reached STAKE_ED.
    void done();
    // The explorer's page of a transaction: "/zh/signet/tx/" and the hash on the explorer host.
    static QUrl transactionPage(const QString& hash);

private:
    void onStatus(STAKE_STATUS status);

    std::function<void()> m_onDone;
    STAKE_STATUS m_status = STAKE_STATUS::STAKE_ING;
    DialogPolling m_polling;
    QLabel* m_title;
    ActivationGuard m_done{QStringLiteral("Done"), this};
};
