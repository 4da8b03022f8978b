/*
 * Follows a submitted stake until the operator closes the dialog. The constructor shows the hash
 * as a link to the explorer and subscribes to the shared CheckStakeStatusServer, whose results
 * pass through onStatus into m_status and the title. done reads m_status to decide whether the
 * callback runs. m_polling ties the shared poller to the dialog, and results that arrive after it
 * has closed are dropped.
 */
#include "ui/screens/alert/stake/show_stake_processing_widget.h"

#include "common/detached.h"
#include "common/display_text.h"
#include "common/event_bus.h"
#include "common/open_url.h"
#include "platform/settings.h"
#include "server/timers/check_stake_status_server.h"
#include "ui/ui_utils/chip.h"
#include "ui/ui_utils/clickable.h"
#include "ui/ui_utils/peer_text.h"
#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"
#include "ui/widgets/open_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Anything but STAKE_ED reads "Processing", including the initial STAKE_ING and UNSTAKE_ED.
QString titleFor(STAKE_STATUS status) {
    return status == STAKE_STATUS::STAKE_ED ? QStringLiteral("Success")
                                            : QStringLiteral("Processing");
}

} // namespace

ShowStakeProcessingWidget::ShowStakeProcessingWidget(const QString& hash,
                                                     std::function<void()> onDone)
    : m_onDone(std::move(onDone)),
      m_polling(this, [] { CheckStakeStatusServer::instance().stopTimer(); }) {
    setObjectName(QStringLiteral("stakeProcessingWidget"));
    QVBoxLayout* column = this->column();
    column->setSpacing(0);

    auto* headingBox = new QWidget;
    auto* heading = new QVBoxLayout(headingBox);
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(ScreenUtils::px(12));
    m_title = textLabel(titleFor(m_status), QStringLiteral("processingTitle"), 36, 700);
    heading->addWidget(m_title);
    auto* hashRow = new QHBoxLayout;
    hashRow->setSpacing(ScreenUtils::px(12));
    QLabel* hashLabel = textLabel(QStringLiteral("Txn Hash"), QStringLiteral("hashLabel"), 18, 400);
    Theme::setRole(hashLabel, "muted");
    hashRow->addWidget(hashLabel);
    auto* chip = new Chip(DisplayText::shortHash(hash), Chip::Tone::Grey, ScreenUtils::px(18));
    chip->setObjectName(QStringLiteral("hashChip"));
    chip->setToolTip(PeerText::toolTip(hash));
    Clickable::attach(
        chip,
        [hash] {
            const QString page = transactionPage(hash).toString(QUrl::FullyEncoded);
            // The inner lambda holds its own copy of page, because the detached task may still be
            // running after this handler has returned.
            startDetached(OpenUrl::openOrLog([page] { return OpenUrl::openBrowser(page); }));
        },
        QStringLiteral("Open transaction ") + DisplayText::shortHash(hash));
    hashRow->addWidget(chip);
    hashRow->addStretch(1);
    heading->addLayout(hashRow);
    auto* doneButton = new PillButton(QStringLiteral("Done"));
    doneButton->setObjectName(QStringLiteral("doneButton"));
    connect(doneButton, &QPushButton::clicked, this, [this] { done(); });
    addTitleRow(headingBox, doneButton);
    column->addStretch(1);

    column->addWidget(textLabel(QStringLiteral("1 ") + Theme::coinUnit,
                                QStringLiteral("processingAmount"), 70, 600));
    column->addStretch(1);
    QLabel* text = textLabel(QStringLiteral("Staking in progress. This may take a few minutes. You "
                                            "can start the operator once it's complete."),
                             QStringLiteral("processingText"), 18, 700);
    text->setWordWrap(true);
    column->addWidget(text);

    // Started once m_title exists, since onStatus writes to it.
    CheckStakeStatusServer::instance().startCheckStatus(
        this, [this](STAKE_STATUS status) { onStatus(status); });
}

// Joins the path in encoded form: a base path of "/base/" and the hash "ab/c" give
// "/base/zh/signet/tx/ab%2Fc". Trailing slashes are cut first so that none is doubled.
// TolerantMode keeps the "%2F" as it is, where setPath's default mode would take the percent sign
// literally and encode it again. A query or fragment in the configured address is dropped.
QUrl ShowStakeProcessingWidget::transactionPage(const QString& hash) {
    QUrl url = AppSettings::explorerWebUrl();
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // The hash comes from the peers: encoded, it stays one path segment.
    url.setPath(path + QStringLiteral("/zh/signet/tx/") +
                    QString::fromLatin1(QUrl::toPercentEncoding(hash)),
                QUrl::TolerantMode);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

void ShowStakeProcessingWidget::done() {
    if (!m_done.begin()) return;
    // Status and callback are copied out before closeDialog, so nothing is read from the widget
    // afterwards. A tap while the status is still STAKE_ING just closes the dialog, without the
    // callback.
    const bool staked = m_status == STAKE_STATUS::STAKE_ED;
    const auto onDone = m_onDone;
    closeDialog(this);
    if (staked && onDone) onDone();
}

void ShowStakeProcessingWidget::onStatus(STAKE_STATUS status) {
    // A query still in flight when the dialog closed changes nothing.
    if (!m_polling.active()) return;
    m_status = status;
    m_title->setText(titleFor(status));
    retitleDialog(this);
    // An unstake that has completed is announced on the event bus, for the withdraw icon and the
    // quit; the dialog itself stays open and goes on polling.
    if (status == STAKE_STATUS::UNSTAKE_ED) {
        eventBus.fire(ShowWithdrawIconEvent{true});
        eventBus.fire(ShowQuitEvent{});
    }
}
