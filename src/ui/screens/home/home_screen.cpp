#include "ui/screens/home/home_screen.h"

#include "ui/screens/home/subs/home_layout.h"

#include "common/common_info_helper.h"
#include "common/detached.h"
#include "common/event_bus.h"
#include "common/operator_health.h"
#include "common/payload_error.h"
#include "common/result_map.h"
#include "network/apis/bridge_api_service.h"
#include "network/apis/bridge_limits.h"
#include "network/apis/operator_api_service.h"
#include "platform/logging.h"
#include "platform/scheduler.h"
#include "server/timers/operator_info_server.h"
#include "server/timers/polled_value.h"
#include "ui/screens/home/subs/balance_widget.h"
#include "ui/screens/home/subs/earning_widget.h"
#include "ui/screens/home/subs/history_widget.h"
#include "ui/screens/home/subs/home_hooks.h"
#include "ui/screens/home/subs/operator_status_widget.h"
#include "ui/screens/home/subs/slashed_banner.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/widgets/root_bg.h"
#include "ui/widgets/route_stack.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

bool quitUnderWay(STAKE_STATUS status) {
    switch (status) {
    case STAKE_STATUS::PEGIN_TO_BE_FINISHED:
    case STAKE_STATUS::PEGOUT_TO_BE_FINISHED:
    case STAKE_STATUS::UNSTAKE_TO_BE_SUBMITTED:
    case STAKE_STATUS::UNSTAKE_SUBMITTED:
    case STAKE_STATUS::UNSTAKE_SUBMITTED_FAILED: return true;
    default: return false;
    }
}

QCoro::Task<> queryStakeOnArrival(QPointer<HomeScreen> screen) {
    BridgeApiService bridge;
    const STAKE_STATUS status = co_await bridge.queryStake();
    if (!screen) co_return;
    eventBus.fire(ShowWithdrawIconEvent{status == STAKE_STATUS::UNSTAKE_ED});
    if (quitUnderWay(status)) HomeHooks::showQuitProcessingAlert();
}

QCoro::Task<> queryBridgeLimits() {
    BridgeApiService bridge;
    // An error reply has neither limit, so the defaults are stored.
    const QVariantMap reply = co_await bridge.queryBridgeOperatorInfo();
    try {
        const BridgeLimits limits = BridgeLimits::read(reply);
        CommonInfoHelper& session = CommonInfoHelper::instance();
        session.bridgeMinPegin = limits.minPegin;
        session.bridgeMaxPegin = limits.maxPegin;
    } catch (const PayloadError& e) {
        qCWarning(lcUi) << "home: bridge limits not taken:" << e.what();
    }
}

} // namespace

HomeScreen::HomeScreen(bool showTutorial, QWidget* parent)
    : QWidget(parent), m_showTutorial(showTutorial) {
    setObjectName(QStringLiteral("homeScreen"));
    m_background = new RootBg(new QWidget, this);
    m_background->setObjectName(QStringLiteral("homeBackground"));
    // Taps on the page frame reach this screen (they close the settings panel).
    m_background->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_cardRow = new QWidget(this);
    m_cardRow->setObjectName(QStringLiteral("cardRow"));
    auto* row = new QHBoxLayout(m_cardRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new OperatorStatusWidget([this] { onOpenSetting(); },
                                            [this](bool running) { onRunningChanged(running); }));
    row->addWidget(new BalanceWidget);
    row->addSpacing(HomeLayout::cardGapPx);
    row->addWidget(new EarningWidget);
    m_cardRow->adjustSize();

    m_banner =
        new SlashedBanner([this] { m_slashedAlert.open(&HomeHooks::showSlashedAlert); }, this);

    redraw();
    arrive();
}

HomeScreen::~HomeScreen() = default;

void HomeScreen::arrive() {
    // Started in order; none waits for another. The two delays outlive the screen.
    if (m_showTutorial)
        Scheduler::instance().singleShot(1000, nullptr, [] { HomeHooks::showNewHelpAlert(); });
    Scheduler::instance().singleShot(2000, nullptr, [] {
        // Whatever ran before, the operator takes no new work until it is started here.
        startDetached([]() -> QCoro::Task<> {
            OperatorApiService api;
            co_await api.pauseReceiveTask();
        }());
    });
    startDetached(queryStakeOnArrival(this));
    startDetached(queryBridgeLimits());
    OperatorInfoServer::instance().startGetOperatorInfo(
        this, typedDelivery("OperatorInfoServer", &OperatorInfoServer::read,
                            [this](const auto& record) { onOperatorInfo(record); }));
}

void HomeScreen::onOperatorInfo(const std::optional<OperatorInfoServer::OperatorInfo>& record) {
    // A failed query says nothing about the range or the slashing: keep what is known.
    if (!record) return;
    CommonInfoHelper& session = CommonInfoHelper::instance();
    session.minSupportAmount = record->minSupportAmount;
    session.maxSupportAmount = record->maxSupportAmount;
    m_isSlashed = record->slashed;
    OperatorHealth::instance().slashedSeen(record->slashed);
    redraw();
}

void HomeScreen::onOpenSetting() {
    m_showSetting = true;
    // The settings panel is made anew at every opening.
    if (!m_settingLayer) {
        if (QWidget* panel = HomeHooks::settingPanel(
                [this](bool running) { onSettingRunningChanged(running); })) {
            panel->setParent(this);
            if (panel->objectName().isEmpty()) panel->setObjectName(QStringLiteral("settingPanel"));
            panel->show();
            m_settingLayer = panel;
        }
    }
    redraw();
    // The keyboard goes on in the panel, as after a route change.
    if (m_settingLayer && RouteStack::keyboardOrReader())
        if (QWidget* first = RouteStack::nextControl(m_settingLayer, m_settingLayer, true))
            first->setFocus(Qt::OtherFocusReason);
}

void HomeScreen::closeSetting() {
    m_showSetting = false;
    if (m_settingLayer) {
        m_settingLayer->hide();
        m_settingLayer->deleteLater();
        m_settingLayer = nullptr;
    }
    redraw();
}

void HomeScreen::onRunningChanged(bool running) {
    m_operatorRunning = running;
    m_historyExpanded = false;
    redraw();
}

void HomeScreen::onSettingRunningChanged(bool running) {
    m_operatorRunning = running;
    redraw();
}

void HomeScreen::onExpandChanged(bool expanded) {
    m_historyExpanded = expanded;
    redraw();
}

void HomeScreen::mousePressEvent(QMouseEvent* event) {
    // A tap on the dashboard that no control took; taps in the settings panel stay there.
    event->accept();
    if (!m_showSetting) return;
    if (m_settingLayer && m_settingLayer->geometry().contains(event->position().toPoint())) return;
    closeSetting();
}

void HomeScreen::keyPressEvent(QKeyEvent* event) {
    // Escape closes the panel as a tap beside it does; the focus goes back to its gear.
    if (event->key() == Qt::Key_Escape && m_showSetting) {
        const bool hadFocus = m_settingLayer && m_settingLayer->isAncestorOf(focusWidget());
        closeSetting();
        if (QWidget* gear = findChild<QWidget*>(QStringLiteral("statusSetting")); gear && hadFocus)
            gear->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget::keyPressEvent(event);
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLayers();
}

void HomeScreen::redraw() {
    // The history panel exists while the operator runs; shown again, it starts collapsed.
    if (m_operatorRunning && !m_history) {
        m_history = new HistoryWidgetWidget([this](bool e) { onExpandChanged(e); }, this);
        m_history->show();
    } else if (!m_operatorRunning && m_history) {
        m_history->hide();
        m_history->deleteLater();
        m_history = nullptr;
    }
    m_banner->setVisible(m_isSlashed);
    layoutLayers();
}

void HomeScreen::layoutLayers() {
    const int w = width(), h = height();
    m_background->setGeometry(rect());

    // The card row is centred; while running a spacer above it moves it down by half of it.
    const QSize rowSize = m_cardRow->sizeHint();
    const int spacer = m_operatorRunning ? ScreenUtils::px(HomeLayout::runningSpacer) : 0;
    const int columnTop = (h - rowSize.height() - spacer) / 2;
    m_cardRow->setGeometry((w - rowSize.width()) / 2, columnTop + spacer, rowSize.width(),
                           rowSize.height());

    if (m_history) {
        // A blank as wide as the status card, then the panel; collapsed it sits centred
        // together with room for the cards below it, expanded it is centred alone.
        const int blank = ScreenUtils::px(HomeLayout::statusCardWidth);
        const int panelW = m_history->width(), panelH = m_history->height();
        const int below = m_historyExpanded ? 0 : ScreenUtils::px(HomeLayout::cardHeight);
        const int left = (w - blank - panelW) / 2 + blank;
        const int top = (h - panelH - HomeLayout::historyGapPx - below) / 2;
        m_history->move(left, top);
        m_history->raise();
    }
    if (m_settingLayer) {
        m_settingLayer->setGeometry(0, 0, m_settingLayer->sizeHint().width(), h);
        m_settingLayer->raise();
    }
    coverWhatLiesUnder();
    m_banner->adjustSize();
    m_banner->move((w - m_banner->width()) / 2, HomeLayout::bannerTopPx);
    m_banner->raise();
}

void HomeScreen::coverWhatLiesUnder() {
    // What the settings panel or the expanded history lies over is only drawn: neither Tab nor a
    // screen reader reaches it. A text, a picture or a control counts as under a layer when half
    // of it is; what shows beside the panel (the gear, the copy icon) stays.
    struct Layer {
        QWidget* widget;
        bool covers;
    };
    const Layer layers[] = {{m_cardRow, false},
                            {m_history, m_history && m_historyExpanded},
                            {m_settingLayer, bool(m_settingLayer)}};
    QList<QPointer<QWidget>> covered;
    for (int i = 0; i < 3; ++i) {
        if (!layers[i].widget) continue;
        QList<QRect> above;
        for (int j = i + 1; j < 3; ++j)
            if (layers[j].covers) above << layers[j].widget->geometry();
        if (above.isEmpty()) continue;
        for (QWidget* piece : layers[i].widget->findChildren<QWidget*>()) {
            if (!isPiece(piece, layers[i].widget)) continue;
            const QRect box(piece->mapTo(this, QPoint(0, 0)), piece->size());
            for (const QRect& layer : above) {
                const QRect under = box.intersected(layer);
                if (2 * qint64(under.width()) * under.height() >=
                    qint64(box.width()) * box.height()) {
                    covered << piece;
                    break;
                }
            }
        }
    }
    for (const QPointer<QWidget>& piece : std::as_const(m_covered))
        if (piece && !covered.contains(piece)) Accessibility::setCovered(piece, false);
    for (const QPointer<QWidget>& piece : std::as_const(covered))
        Accessibility::setCovered(piece, true);
    m_covered = covered;
}

bool HomeScreen::isPiece(const QWidget* widget, const QWidget* layer) {
    // A control is one piece with all it holds; otherwise only what holds no other widget.
    for (const QWidget* w = widget->parentWidget(); w && w != layer; w = w->parentWidget())
        if (w->focusPolicy() & Qt::TabFocus) return false;
    if (widget->focusPolicy() & Qt::TabFocus) return true;
    return widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}
