#pragma once

#include "server/timers/operator_info_server.h"
#include "ui/widgets/activation_guard.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class BalanceWidget;
class EarningWidget;
class HistoryWidgetWidget;
class RootBg;

// Route "Home": the dashboard. The status, balance and earnings cards are always there; the
// history panel (while the operator runs), the settings panel and the slashing banner come
// and go with four flags. Arriving also pauses the daemon's intake, asks for the stake,
// the bridge's limits and (every 300 s) this operator's record.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(bool showTutorial, QWidget* parent = nullptr);
    ~HomeScreen() override;

    bool showSetting() const { return m_showSetting; }
    bool historyExpanded() const { return m_historyExpanded; }
    bool operatorRunning() const { return m_operatorRunning; }
    bool isSlashed() const { return m_isSlashed; }

    // The children's callbacks.
    void onOpenSetting();
    void onRunningChanged(bool running);        // from the status card
    void onSettingRunningChanged(bool running); // from the settings panel
    void onExpandChanged(bool expanded);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void arrive();
    void closeSetting();
    void coverWhatLiesUnder();
    static bool isPiece(const QWidget* widget, const QWidget* layer);
    void onOperatorInfo(const std::optional<OperatorInfoServer::OperatorInfo>& record);
    void redraw();
    void layoutLayers();

    bool m_showTutorial;
    bool m_showSetting = false;
    bool m_historyExpanded = false;
    bool m_operatorRunning = false;
    bool m_isSlashed = false;

    RootBg* m_background = nullptr;
    QWidget* m_cardRow = nullptr;
    QPointer<HistoryWidgetWidget> m_history;
    QPointer<QWidget> m_settingLayer;
    // The pieces the settings panel or the expanded history lies over.
    QList<QPointer<QWidget>> m_covered;
    QWidget* m_banner = nullptr;
    ActivationGuard m_slashedAlert{QStringLiteral("the slashing banner")};
};
