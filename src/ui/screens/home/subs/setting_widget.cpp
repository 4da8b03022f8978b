/*
 * Builds the settings column once, in the constructor, and afterwards changes it through two
 * flags: whether the address rows are open and whether the quit entry shows. The setters store a
 * flag and call redraw(), which copies both onto the widgets. The quit flag is fed by a stake
 * query started at construction and by an event from the bus. Work that waits for an answer runs
 * in free coroutines holding a QPointer to the panel, because the panel can be deleted before the
 * answer comes.
 */
#include "ui/screens/home/subs/setting_widget.h"

#include "common/common_info_helper.h"
#include "common/detached.h"
#include "common/event_bus.h"
#include "common/open_url.h"
#include "common/result_map.h"
#include "network/apis/bridge_api_service.h"
#include "network/apis/operator_api_service.h"
#include "platform/logging.h"
#include "platform/settings.h"
#include "ui/screens/alert/main/show_mnemonic_alert.h"
#include "ui/screens/alert/new/show_new_help_alert.h"
#include "ui/screens/alert/quit/show_logout_alert.h"
#include "ui/screens/alert/quit/show_quit_alert.h"
#include "ui/screens/alert/quit/show_quit_processing_alert.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/clickable.h"
#include "ui/ui_utils/copy_text.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QSizeF square(double designUnits) {
    return {ScreenUtils::du(designUnits), ScreenUtils::du(designUnits)};
}

// Runs detached, so the panel may be gone when the query answers; the QPointer is then null and
// the result is dropped. This path can only turn the entry on, never off.
QCoro::Task<> askStake(QPointer<SettingWidget> panel) {
    BridgeApiService bridge;
    const STAKE_STATUS status = co_await bridge.queryStake();
    // Only a confirmed stake shows the entry; anything else leaves it as it is.
    if (panel && status == STAKE_STATUS::STAKE_ED) panel->setShowQuit(true);
}

// Parameters are taken by value because a coroutine keeps its own copies across co_await, while
// references could dangle. The unnamed Hold is never read: it lives in the coroutine's frame, so
// it is given up only when this function ends, after a failure as well as a success.
QCoro::Task<> unstake(QPointer<SettingWidget> panel, std::function<void(bool)> onRunningChanged,
                      ActivationGuard::Hold) {
    OperatorApiService api;
    const QVariantMap result = co_await api.unStake();
    if (isFailure(result)) co_return; // the daemon client has shown why
    // The event and the progress dialog need nothing from the panel, so they come before the check
    // below and happen even if it was closed during the wait.
    eventBus.fire(UpdateStateEvent{OPERATOR_RUN_STATUE::OPERATOR_NON});
    ShowQuitProcessingAlert::showQuitProcessingAlert();
    // The home screen owns the panel: with the panel gone, so may be the home screen.
    if (panel && onRunningChanged) onRunningChanged(false);
}

// The label takes the stretch, which pushes the short address and the icon to the right edge. The
// name is a prefix for the children's object names: settingMainWallet gives
// settingMainWalletLabel, settingMainWalletAddress and settingMainWalletCopy.
QWidget* addressRow(const QString& label, const QString& address, const QString& name) {
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(textLabel(label, name + QStringLiteral("Label"), 18, 500), 1);
    layout->addWidget(textLabel(CommonInfoHelper::getShortAddress(address),
                                name + QStringLiteral("Address"), 18, 400));
    // The click handler captures its own copy of the address, since the parameter is a reference
    // and a click can come long after this call.
    QLabel* copy =
        ImageUtil::sizeImage(QStringLiteral("paste_icon"), square(30), ImageUtil::Fit::Contain);
    copy->setObjectName(name + QStringLiteral("Copy"));
    // The full address, whatever the row shows.
    Clickable::attach(
        copy, [address] { copyWithToast(address); }, QStringLiteral("Copy ") + label.toLower());
    layout->addWidget(copy);
    return row;
}

} // namespace

// Creates the widgets first, then calls redraw(), and only then listens for events and asks for
// the stake. redraw() uses m_arrow, m_walletRows and m_quit without a null check, and exportCard()
// sets the first two, so calling it earlier would hit null pointers.
SettingWidget::SettingWidget(std::function<void(bool)> onRunningChanged, QWidget* parent)
    : QWidget(parent), m_onRunningChanged(std::move(onRunningChanged)) {
    setObjectName(QStringLiteral("settingPanel"));
    setAttribute(Qt::WA_StyledBackground);
    Theme::setRole(this, "card");
    setFixedWidth(ScreenUtils::px(panelWidth));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ScreenUtils::px(40), ScreenUtils::px(30), ScreenUtils::px(40),
                               ScreenUtils::px(40));
    column->setSpacing(ScreenUtils::px(24));
    column->addWidget(ImageUtil::sizeImage(QStringLiteral("logo_main"),
                                           {ScreenUtils::du(224), ScreenUtils::du(40)}));
    column->addWidget(
        textLabel(QStringLiteral("Setting"), QStringLiteral("settingTitle"), 36, 700));
    column->addWidget(exportCard());

    auto* tutorial = new QWidget;
    tutorial->setObjectName(QStringLiteral("settingTutorial"));
    auto* tutorialRow = new QHBoxLayout(tutorial);
    tutorialRow->setContentsMargins(ScreenUtils::px(20), 0, 0, 0);
    tutorialRow->addWidget(
        ImageUtil::sizeImage(QStringLiteral("about"), square(36), ImageUtil::Fit::Contain));
    tutorialRow->addWidget(
        textLabel(QStringLiteral("Tutorial"), QStringLiteral("settingTutorialLabel"), 20, 600), 1);
    Clickable::attach(
        tutorial, [this] { m_tutorial.open(&ShowNewHelpAlert::showNewHelpAlert); },
        QStringLiteral("Tutorial"));
    column->addWidget(tutorial);

    column->addWidget(communityRow());
    column->addStretch(1);

    auto* bottom = new QHBoxLayout;
    QLabel* logOut = textLabel(QStringLiteral("Log Out"), QStringLiteral("settingLogOut"), 20, 600);
    Clickable::attach(logOut, [this] { m_logOut.open(&ShowLogoutAlert::showLogoutAlert); });
    bottom->addWidget(logOut);
    bottom->addStretch(1);
    m_quit = textLabel(QStringLiteral("Quit Operator"), QStringLiteral("settingQuit"), 20, 600);
    Theme::setRole(m_quit, "error");
    Clickable::attach(m_quit, [this] { quit(); });
    bottom->addWidget(m_quit);
    column->addLayout(bottom);

    redraw();
    // Unlike the stake query, this event can switch the entry either way.
    eventBus.on<ShowWithdrawIconEvent>(
        this, [this](const ShowWithdrawIconEvent& event) { setShowQuit(event.visible); });
    // Comes last because a QCoro task starts running at once, up to its first wait, and
    // setShowQuit() needs the finished widgets.
    startDetached(askStake(this));
}

// Builds a header that stays and a block of rows that folds as one widget. The addresses are read
// from the session once, here, so a later change there does not reach an open panel.
QWidget* SettingWidget::exportCard() {
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("settingExportCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    Theme::setRole(card, "greyBox");
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(ScreenUtils::px(20), ScreenUtils::px(20), ScreenUtils::px(20),
                               ScreenUtils::px(20));
    column->setSpacing(ScreenUtils::px(16));

    auto* header = new QHBoxLayout;
    header->addWidget(
        ImageUtil::sizeImage(QStringLiteral("wallet_icon"), square(36), ImageUtil::Fit::Contain));
    header->addWidget(
        textLabel(QStringLiteral("Export keys"), QStringLiteral("settingExportTitle"), 20, 600), 1);
    m_arrow = new QLabel;
    m_arrow->setObjectName(QStringLiteral("settingExportArrow"));
    m_arrow->setFixedSize(ScreenUtils::px(30), ScreenUtils::px(30));
    m_arrow->setScaledContents(true);
    Clickable::attach(m_arrow, [this] { setWalletsExpanded(!m_walletsExpanded); });
    header->addWidget(m_arrow);
    column->addLayout(header);

    m_walletRows = new QWidget;
    m_walletRows->setObjectName(QStringLiteral("settingWalletRows"));
    auto* rows = new QVBoxLayout(m_walletRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(ScreenUtils::px(16));
    const CommonInfoHelper& session = CommonInfoHelper::instance();
    rows->addWidget(addressRow(QStringLiteral("Main Wallet"), session.mainAddress,
                               QStringLiteral("settingMainWallet")));
    rows->addWidget(addressRow(QStringLiteral("Deposit wallet"), session.depositAddress,
                               QStringLiteral("settingDepositWallet")));
    rows->addWidget(addressRow(QStringLiteral("Withdraw wallet"), session.withdrawAddress,
                               QStringLiteral("settingWithdrawWallet")));
    auto* phrase = new PillButton(QStringLiteral("Show secret phrases"), PillButton::Tone::Warning);
    phrase->setObjectName(QStringLiteral("settingShowPhrase"));
    // As wide as the card.
    phrase->setMinimumSize(0, ScreenUtils::px(PillButton::dialogSize.height()));
    phrase->setMaximumSize(QWIDGETSIZE_MAX, ScreenUtils::px(PillButton::dialogSize.height()));
    connect(phrase, &QPushButton::clicked, this,
            [this] { m_phrase.open([] { return ShowMnemonicAlert::showMnemonic(false); }); });
    rows->addWidget(phrase);
    column->addWidget(m_walletRows);
    return card;
}

// One stretch goes before each icon and one after the last, so the four icons sit between five
// equal gaps. The table holds functions rather than started tasks, so nothing opens until a click.
QWidget* SettingWidget::communityRow() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("settingCommunity"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    struct Link {
        const char* image;
        std::function<QCoro::Task<>()> action;
        const char* name;
    };
    const Link links[] = {
        {"X", [] { return OpenUrl::openTwitter(); }, "X"},
        {"Tel", [] { return OpenUrl::openTelegram(); }, "Telegram"},
        {"Dis", [] { return OpenUrl::openBrowser(AppSettings::communityChatUrl().toString()); },
         "Community chat"},
        {"Github", [] { return OpenUrl::openBrowser(AppSettings::codeHostingUrl().toString()); },
         "Source code"},
    };
    for (const auto& [image, action, name] : links) {
        QLabel* icon =
            ImageUtil::sizeImage(QString::fromLatin1(image), square(56), ImageUtil::Fit::Contain);
        // The handler copies the action, because the links array is local and gone by the time of
        // a click.
        Clickable::attach(
            icon, [action] { startDetached(OpenUrl::openOrLog(action)); },
            QString::fromLatin1(name));
        layout->addStretch(1);
        layout->addWidget(icon);
    }
    layout->addStretch(1);
    return row;
}

void SettingWidget::setWalletsExpanded(bool expanded) {
    m_walletsExpanded = expanded;
    redraw();
}

void SettingWidget::setShowQuit(bool show) {
    m_showQuit = show;
    redraw();
}

// The callback captures a QPointer and copies of the running callback and the guard instead of
// this, so it touches no member of a panel deleted while the dialog was open. It is mutable so
// that extend() can be called on the captured guard.
void SettingWidget::quit() {
    const ActivationGuard::Hold hold = m_quitGuard.begin();
    if (!hold) return;
    // The entry stays taken until the dialog closes and the unstake it confirmed has answered.
    hold.untilClosed(ShowQuitAlert::showQuitAlert([panel = QPointer<SettingWidget>(this),
                                                   onRunningChanged = m_onRunningChanged,
                                                   guard = m_quitGuard]() mutable {
        startDetached(unstake(panel, onRunningChanged, guard.extend()));
    }));
}

// Sets everything from the flags alone, so it can be repeated from any state. With
// m_walletsExpanded true the arrow is "up" and the rows show; with false it is "down" and they are
// hidden.
void SettingWidget::redraw() {
    const QString arrow = m_walletsExpanded ? QStringLiteral("up") : QStringLiteral("down");
    m_arrow->setPixmap(ImageUtil::pixmap(arrow));
    // A pixmap does not carry the name of its image, so the name is kept beside it as a property.
    m_arrow->setProperty("image", arrow);
    // Named for what it does, as its picture shows it: a screen reader says the change.
    Accessibility::setName(m_arrow, m_walletsExpanded ? QStringLiteral("Hide export keys")
                                                      : QStringLiteral("Show export keys"));
    Accessibility::setExpanded(m_arrow, m_walletsExpanded);
    m_walletRows->setVisible(m_walletsExpanded);
    m_quit->setVisible(m_showQuit);
}
