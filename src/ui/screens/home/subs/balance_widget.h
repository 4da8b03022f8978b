#pragma once

#include "server/timers/balance_detail_server.h"
#include "server/timers/balance_server.h"
#include "server/timers/revenue_server.h"
#include "server/timers/utxo_stats_server.h"
#include "ui/widgets/activation_guard.h"

#include <QVariant>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class PieChart;
class QLabel;
class RoundedLinearProgressIndicator;
class SchedulerAnimation;

// The middle card of the dashboard: two cards on a strip that scrolls sideways. The front
// shows the balance of the three wallets, its dollar value and the earnings; the back how
// the funds split and the unspent-output statistics. The side out of view is hidden. It fetches
// nothing itself: it takes the shared pollers' replies and the withdraw-icon event.
class BalanceWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int scrollMs = 300;

    explicit BalanceWidget(QWidget* parent = nullptr);
    ~BalanceWidget() override;

    bool showWithdraw() const { return m_showWithdraw; }
    bool lowBalance() const { return m_lowBalance; }
    // Logical pixels from the front card; the back card is at 521 design units.
    double scrollOffset() const { return m_offset; }

private:
    struct Pie {
        PieChart* chart;
        QLabel* count;
    };

    void onBalance(const std::optional<BalanceServer::Balances>& balances);
    void onBalanceDetail(const std::optional<BalanceDetailServer::BalanceDetail>& detail);
    void onRevenue(const std::optional<RevenueServer::Revenue>& revenue);
    void onUtxoStats(const std::optional<UtxoStatsServer::UtxoStats>& stats);
    QCoro::Task<> refreshUsd(double balance);
    void scrollTo(double offset);
    void redraw();

    QWidget* buildFront();
    QWidget* buildBack();
    QWidget* pieItem(const QString& label, const QString& name, Pie& pie);

    // What the cards show.
    bool m_showWithdraw = false;
    double m_totalBalance = 0;
    double m_balanceUsd = 0;
    bool m_lowBalance = false;
    QVariant m_totalEarnings = qlonglong(0);
    QVariant m_todayEarnings = qlonglong(0);
    QVariant m_monthEarnings = qlonglong(0);
    double m_operatingAmount = 0;
    double m_availableAmount = 0;
    double m_operatingProportion = 0;
    UtxoStatsServer::UtxoStats m_utxo;
    double m_offset = 0;

    ActivationGuard m_depositAlert{QStringLiteral("the add icon")};
    ActivationGuard m_withdrawAlert{QStringLiteral("the reduction icon")};
    QWidget* m_strip = nullptr;
    QWidget* m_front = nullptr;
    QWidget* m_back = nullptr;
    QWidget* m_nextChevron = nullptr;
    QWidget* m_backChevron = nullptr;
    SchedulerAnimation* m_scroll = nullptr;
    QWidget* m_withdrawIcon = nullptr;
    QWidget* m_lowBalanceChip = nullptr;
    QLabel* m_totalBalanceText = nullptr;
    QLabel* m_usdText = nullptr;
    QLabel* m_totalEarningsText = nullptr;
    QLabel* m_todayEarningsText = nullptr;
    QLabel* m_monthEarningsText = nullptr;
    QLabel* m_operatingText = nullptr;
    QLabel* m_availableText = nullptr;
    RoundedLinearProgressIndicator* m_operatingBar = nullptr;
    Pie m_deposit{}, m_small{}, m_medium{}, m_large{};
};
