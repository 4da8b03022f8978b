/*
 * Turns a week of daily transaction counts into a row of bars above two totals. Replies from the
 * widget's own ProcessingStatsServer go to onStats(), which works out each bar's texts and height;
 * redraw() then throws the old bars away and builds new ones from m_bars. An empty reply changes
 * nothing.
 */
#include "ui/screens/home/subs/earning_widget.h"

#include "server/timers/polled_value.h"
#include "ui/screens/home/subs/dashboard_card.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

namespace {

// In plain pixels, unlike countBoxDu, which goes through ScreenUtils::px(); the day box therefore
// keeps its height at any scale.
constexpr int dayBoxPx = 30;
constexpr double countBoxDu = 32;

// getEarningsItemWidget: the count, the bar, the day, standing on the chart's baseline.
QWidget* barItem(const QString& count, const QString& day, double height, int index) {
    auto* item = new QWidget;
    item->setObjectName(QStringLiteral("bar%1").arg(index));
    auto* column = new QVBoxLayout(item);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Pushes the count, bar and day to the bottom, so bars of different heights grow upwards from
    // one line.
    column->addStretch();
    QLabel* countText = textLabel(count, QStringLiteral("barCount"), 18, 600, "lightText");
    countText->setAlignment(Qt::AlignCenter);
    column->addWidget(countText);
    column->addSpacing(ScreenUtils::px(6));
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("barFill"));
    Theme::setRole(bar, "chartBar");
    // A day of nothing still shows a line.
    bar->setFixedSize(ScreenUtils::px(54), std::max(1, int(std::lround(height))));
    column->addWidget(bar, 0, Qt::AlignHCenter);
    QLabel* dayText = textLabel(day, QStringLiteral("barDay"), 16, 400, "lightText");
    // Fixed even when the text is empty; otherwise bars without a day name would stand lower than
    // the others.
    dayText->setFixedHeight(dayBoxPx);
    dayText->setAlignment(Qt::AlignCenter);
    column->addWidget(dayText);
    // Only the texts a day shows are read; the bar and the empty boxes keep the chart's shape.
    Accessibility::makeDecorative(bar);
    for (QLabel* text : {countText, dayText})
        if (text->text().isEmpty()) Accessibility::makeDecorative(text);
    return item;
}

} // namespace

EarningWidget::EarningWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("earningWidget"));
    auto* card = new DashboardCard(Theme::black, QStringLiteral("ellipse"),
                                   DashboardCard::ImagePlacement::Bottom, this);
    setFixedSize(card->size());
    QVBoxLayout* column = card->column();

    m_chart = new QWidget;
    m_chart->setObjectName(QStringLiteral("weekEarningsWidget"));
    // Room for the count, a full bar and the day. Being fixed, it keeps the texts below from
    // moving when the bars come or change.
    m_chart->setFixedHeight(ScreenUtils::px(countBoxDu) +
                            int(std::ceil(ProcessingStatsServer::fullBarHeight)) + dayBoxPx);
    m_barRow = new QHBoxLayout(m_chart);
    m_barRow->setContentsMargins(0, 0, 0, 0);
    m_barRow->setSpacing(0);
    column->addWidget(m_chart);
    column->addStretch();

    column->addWidget(textLabel(QStringLiteral("Total Processed Transaction"),
                                QStringLiteral("totalProcessedTitle"), 24, 500, "lightText"));
    m_totalText = textLabel({}, QStringLiteral("totalProcessed"), 110, 700, "brandText");
    column->addWidget(m_totalText);
    m_weekText = textLabel({}, QStringLiteral("weeklyNew"), 24, 500, "lightText");
    column->addWidget(m_weekText);

    // Fills the two total labels before the first reply; m_bars is still empty, so no bars are
    // drawn yet.
    redraw();
    m_statsServer.startGetProcessingStats(
        this, typedDelivery("ProcessingStatsServer", &ProcessingStatsServer::readWeek,
                            [this](const auto& week) { onStats(week); }));
}

EarningWidget::~EarningWidget() {
    // The server is a member of this widget, so its polling ends with the widget.
    m_statsServer.stopTimer();
}

void EarningWidget::onStats(const std::optional<ProcessingStatsServer::WeekStats>& week) {
    if (!week) return;
    QList<ProcessingStatsServer::DailyCount> days = week->dailyStats;
    // Reverses a local copy, as the reply is const; from here on index 0 is the day that came last
    // in the reply.
    std::reverse(days.begin(), days.end());
    const qint64 largest = ProcessingStatsServer::getLargestUtxo(days);

    // Everything is worked out before anything changes: a bad date leaves the card as it was.
    QList<Bar> bars;
    for (int i = 0; i < days.size(); ++i) {
        const QString count = QString::number(days[i].totalCount);
        // Only the highest day shows its count. With a largest of 8, two days of 8 both show it;
        // in a week of zeros none does.
        const bool tallest = count == QString::number(largest) && count != QLatin1String("0");
        bars.append({tallest ? count : QString(),
                     i == 0 || i == 6 ? ProcessingStatsServer::getEEEE(days[i].date) : QString(),
                     ProcessingStatsServer::getHight(days[i].totalCount, largest)});
    }
    m_totalProcessed = week->totalProcessed;
    m_weeklyNew = week->weeklyNew;
    m_dailyStats = days;
    m_largestDaily = largest;
    m_bars = bars;
    redraw();
}

void EarningWidget::redraw() {
    // takeAt() hands the item over to the caller, so both it and its widget are deleted here. For
    // a stretch widget() is null, and deleting null does nothing.
    while (QLayoutItem* item = m_barRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // One stretch before the first bar and one after each spreads them evenly: seven bars stand
    // among eight equal gaps.
    m_barRow->addStretch();
    for (int i = 0; i < m_bars.size(); ++i) {
        m_barRow->addWidget(barItem(m_bars[i].count, m_bars[i].day, m_bars[i].height, i));
        m_barRow->addStretch();
    }
    m_totalText->setText(QString::number(m_totalProcessed));
    m_weekText->setText(QStringLiteral("+%1 This week").arg(m_weeklyNew));
}
