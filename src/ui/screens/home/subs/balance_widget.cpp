/*
 * Keeps the figures from four pollers in member fields and redraws both cards from those fields
 * alone. Each reply handler ignores an empty reply, stores the new values and ends in redraw(), so
 * a missed reply leaves the last figures standing. The dollar value takes a longer way: a new
 * balance starts a coroutine, which redraws once more when the price arrives. Both cards must be
 * built before the first redraw() or subscription, because redraw() uses the labels, the bar and
 * the charts without checking them. scrollTo() is separate from all this and moves only the strip,
 * visibility and focus.
 */
#include "ui/screens/home/subs/balance_widget.h"

#include "common/detached.h"
#include "common/event_bus.h"
#include "common/number_format.h"
#include "platform/logging.h"
#include "server/timers/balance_detail_server.h"
#include "server/timers/balance_server.h"
#include "server/timers/polled_value.h"
#include "server/timers/revenue_server.h"
#include "ui/screens/home/subs/dashboard_card.h"
#include "ui/screens/home/subs/home_hooks.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/chevron.h"
#include "ui/ui_utils/clickable.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/pie_chart.h"
#include "ui/ui_utils/rounded_progress_bar.h"
#include "ui/ui_utils/scheduler_animation.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"

#include <QApplication>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <exception>

namespace {

// Two colours for the two values that each pie starts with. The list is made at the first call, so
// the theme's colours are not read during static initialisation, and later calls return the same
// list.
const QList<QColor>& pieColors() {
    static const QList<QColor> colors{Theme::brand, Theme::page};
    return colors;
}

} // namespace

BalanceWidget::BalanceWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("balanceWidget"));
    const QSize card(ScreenUtils::px(DashboardCard::cardSize.width()),
                     ScreenUtils::px(DashboardCard::cardSize.height()));
    setFixedSize(card);

    // The strip holds both cards side by side; this widget is its window.
    m_strip = new QWidget(this);
    // The strip belongs to no layout of this widget, so scrollTo() may move it freely. Qt clips a
    // child to its parent's rectangle, which is what makes this widget a window onto one card at a
    // time.
    m_strip->setObjectName(QStringLiteral("balanceStrip"));
    auto* row = new QHBoxLayout(m_strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The two builders fill the label, chevron and chart members as they go; redraw() and
    // scrollTo() depend on both having run.
    m_front = buildFront();
    m_back = buildBack();
    for (QWidget* side : {m_front, m_back}) {
        // A side out of view is hidden, and keeps its place on the strip.
        QSizePolicy policy = side->sizePolicy();
        // Without this the layout would leave a hidden side out of its reckoning and place the
        // other one elsewhere on the strip, so the offsets that scrollTo() works with would no
        // longer match the cards.
        policy.setRetainSizeWhenHidden(true);
        side->setSizePolicy(policy);
        row->addWidget(side);
    }
    // Matches the starting offset of 0, at which only the front is in view.
    m_back->hide();
    // Twice the width of the window: with a card 521 pixels wide the strip is 1042, the front
    // starting at 0 and the back at 521.
    m_strip->setFixedSize(card.width() * 2, card.height());
    m_scroll = new SchedulerAnimation(this);

    // Fills the empty labels from the fields' initial values, so the card has text before any
    // reply arrives.
    redraw();

    // The subscriptions come after the building because each handler ends in redraw(). The four
    // feeds are independent: the replies may come in any order, and each handler writes only its
    // own fields.
    BalanceServer::instance().startGetBalance(
        this, typedDelivery("BalanceServer", &BalanceServer::read,
                            [this](const auto& v) { onBalance(v); }));
    BalanceDetailServer::instance().startGetBalanceDetail(
        this, typedDelivery("BalanceDetailServer", &BalanceDetailServer::read,
                            [this](const auto& v) { onBalanceDetail(v); }));
    RevenueServer::instance().startGetRevenue(
        this, typedDelivery("RevenueServer", &RevenueServer::read,
                            [this](const auto& v) { onRevenue(v); }));
    UtxoStatsServer::instance().startGetUtxoStats(
        this, typedDelivery("UtxoStatsServer", &UtxoStatsServer::read,
                            [this](const auto& v) { onUtxoStats(v); }));
    // m_showWithdraw starts false, so the withdraw icon stays hidden until an event says it is
    // visible.
    eventBus.on<ShowWithdrawIconEvent>(this, [this](const ShowWithdrawIconEvent& event) {
        m_showWithdraw = event.visible;
        redraw();
    });
}

BalanceWidget::~BalanceWidget() = default;

// Returns a card without a parent; adding it to the strip's row in the constructor gives it one.
// The value labels are created empty, since redraw() is the one place that writes their text.
QWidget* BalanceWidget::buildFront() {
    auto* card = new DashboardCard(Theme::white, QStringLiteral("balance_bg"),
                                   DashboardCard::ImagePlacement::Fill);
    card->setObjectName(QStringLiteral("balanceInfoWidget"));
    QVBoxLayout* column = card->column();

    // Made without a parent: addLayout() below hands the row to the card's column, and its widgets
    // become the card's children.
    auto* title = new QHBoxLayout;
    title->addWidget(
        textLabel(QStringLiteral("Total Balance"), QStringLiteral("totalBalanceTitle"), 24));
    title->addStretch();
    QLabel* add =
        ImageUtil::sizeImage(QStringLiteral("add"), {ScreenUtils::du(40), ScreenUtils::du(40)});
    Clickable::attach(
        add, [this] { m_depositAlert.open(&HomeHooks::showDepositAddressAlert); },
        QStringLiteral("Deposit"));
    title->addWidget(add);
    title->addSpacing(ScreenUtils::px(12));
    // Kept in a member, unlike the add icon, because redraw() shows and hides it. While it is
    // hidden the add icon moves right into its place, short of the 12-unit spacing, which stays.
    m_withdrawIcon = ImageUtil::sizeImage(QStringLiteral("reduction"),
                                          {ScreenUtils::du(40), ScreenUtils::du(40)});
    Clickable::attach(
        m_withdrawIcon, [this] { m_withdrawAlert.open(&HomeHooks::showWithdrawAlert); },
        QStringLiteral("Withdraw"));
    title->addWidget(m_withdrawIcon);
    column->addLayout(title);
    column->addSpacing(ScreenUtils::px(24));

    auto* balance = new QHBoxLayout;
    m_totalBalanceText = textLabel({}, QStringLiteral("totalBalance"), 44, 700);
    balance->addWidget(m_totalBalanceText);
    balance->addStretch();
    auto* next = new Chevron(Chevron::Direction::Right, ScreenUtils::px(36));
    next->setObjectName(QStringLiteral("chevronNext"));
    m_nextChevron = next;
    // The target is one card width, the place on the strip where the back card begins.
    Clickable::attach(
        next, [this] { scrollTo(ScreenUtils::du(DashboardCard::cardSize.width())); },
        QStringLiteral("Detail"));
    balance->addWidget(next);
    column->addLayout(balance);
    column->addSpacing(ScreenUtils::px(6));
    m_usdText = textLabel({}, QStringLiteral("balanceUsd"), 24, 500);
    column->addWidget(m_usdText);
    column->addSpacing(ScreenUtils::px(28));

    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("balanceDivider"));
    Theme::setRole(divider, "divider");
    // Not passed through ScreenUtils, so the line stays one logical pixel thick at any scale.
    divider->setFixedHeight(1);
    Accessibility::makeDecorative(divider);
    column->addWidget(divider);
    column->addSpacing(ScreenUtils::px(28));

    column->addWidget(
        textLabel(QStringLiteral("Total Earn"), QStringLiteral("totalEarnTitle"), 24));
    column->addSpacing(ScreenUtils::px(6));
    m_totalEarningsText = textLabel({}, QStringLiteral("totalEarnings"), 40, 700);
    column->addWidget(m_totalEarningsText);
    column->addSpacing(ScreenUtils::px(6));
    m_todayEarningsText = textLabel({}, QStringLiteral("todayEarnings"), 22, 500);
    column->addWidget(m_todayEarningsText);
    // Takes up the height left over, which pushes the month box to the bottom of the card.
    column->addStretch();

    auto* month = new QWidget;
    month->setObjectName(QStringLiteral("monthBox"));
    month->setAttribute(Qt::WA_StyledBackground);
    Theme::setRole(month, "whiteBox");
    auto* monthRow = new QHBoxLayout(month);
    monthRow->setContentsMargins(ScreenUtils::px(28), ScreenUtils::px(20), ScreenUtils::px(28),
                                 ScreenUtils::px(20));
    monthRow->addWidget(textLabel(QStringLiteral("Month"), QStringLiteral("monthTitle"), 22, 500));
    monthRow->addStretch();
    m_monthEarningsText = textLabel({}, QStringLiteral("monthEarnings"), 22, 700);
    monthRow->addWidget(m_monthEarningsText);
    column->addWidget(month);
    return card;
}

// Like buildFront(), returns a card without a parent and leaves its labels empty for redraw(). It
// also creates the four pies, whose pointers are null until pieItem() has run for each.
QWidget* BalanceWidget::buildBack() {
    auto* card = new DashboardCard(Theme::white, QStringLiteral("balance_bg"),
                                   DashboardCard::ImagePlacement::Fill);
    card->setObjectName(QStringLiteral("detailInfoWidget"));
    QVBoxLayout* column = card->column();

    auto* title = new QHBoxLayout;
    // Kept as a member because it receives the keyboard focus when the strip arrives here, just as
    // the front's chevron does on the way back.
    auto* back = new Chevron(Chevron::Direction::Left, ScreenUtils::px(36));
    back->setObjectName(QStringLiteral("chevronBack"));
    m_backChevron = back;
    Clickable::attach(
        back, [this] { scrollTo(0); }, QStringLiteral("Back to the balance"));
    title->addWidget(back);
    title->addWidget(textLabel(QStringLiteral("Detail"), QStringLiteral("detailTitle"), 26, 700));
    title->addStretch();
    // Not a control: it only tells.
    m_lowBalanceChip = textLabel(QStringLiteral("Low available balance, deposit"),
                                 QStringLiteral("lowBalanceChip"), 16, 600, "darkChip");
    title->addWidget(m_lowBalanceChip);
    column->addLayout(title);
    column->addSpacing(ScreenUtils::px(26));

    auto* amounts = new QHBoxLayout;
    // Builds a caption over a number. The label pointer is taken by reference because the member
    // itself is set here; passing it by value would leave m_operatingText null and break redraw().
    // One name serves both labels: operatingAmount for the number, operatingAmountTitle for the
    // caption.
    const auto amount = [this](const QString& label, const char* role, const QString& name,
                               QLabel*& value) {
        auto* box = new QVBoxLayout;
        box->setSpacing(ScreenUtils::px(6));
        box->addWidget(textLabel(label, name + QStringLiteral("Title"), 20, 600, role));
        value = textLabel({}, name, 26, 700);
        box->addWidget(value);
        return box;
    };
    amounts->addLayout(amount(QStringLiteral("Operating"), "brandText",
                              QStringLiteral("operatingAmount"), m_operatingText));
    amounts->addLayout(amount(QStringLiteral("Available"), "muted",
                              QStringLiteral("availableAmount"), m_availableText));
    column->addLayout(amounts);
    column->addSpacing(ScreenUtils::px(18));

    m_operatingBar =
        new RoundedLinearProgressIndicator(Theme::page, Theme::brand, ScreenUtils::du(15));
    m_operatingBar->setObjectName(QStringLiteral("operatingBar"));
    m_operatingBar->setFixedHeight(ScreenUtils::px(30));
    // The bar carries no text, so the name tells a screen reader what it measures.
    Accessibility::setName(m_operatingBar, QStringLiteral("Operating"));
    column->addWidget(m_operatingBar);
    column->addSpacing(ScreenUtils::px(30));

    column->addWidget(textLabel(QStringLiteral("Deposit UTXO Count"),
                                QStringLiteral("depositUtxoTitle"), 20, 700));
    column->addSpacing(ScreenUtils::px(14));
    auto* deposit = new QHBoxLayout;
    deposit->addWidget(pieItem(QStringLiteral("Txn Gas"), QStringLiteral("TxnGas"), m_deposit));
    deposit->addStretch();
    column->addLayout(deposit);
    column->addSpacing(ScreenUtils::px(26));

    column->addWidget(textLabel(QStringLiteral("Withdraw UTXO Count"),
                                QStringLiteral("withdrawUtxoTitle"), 20, 700));
    column->addSpacing(ScreenUtils::px(14));
    // A stretch follows each pie, the last one too, so Small stands at the left edge in line with
    // Txn Gas above, and the spare width is shared out between and after the three.
    auto* withdraw = new QHBoxLayout;
    withdraw->addWidget(pieItem(QStringLiteral("Small"), QStringLiteral("Small"), m_small));
    withdraw->addStretch();
    withdraw->addWidget(pieItem(QStringLiteral("Medium"), QStringLiteral("Medium"), m_medium));
    withdraw->addStretch();
    withdraw->addWidget(pieItem(QStringLiteral("Large"), QStringLiteral("Large"), m_large));
    withdraw->addStretch();
    column->addLayout(withdraw);
    column->addStretch();
    return card;
}

// Fills the chart and count pointers of the given Pie, which must be one of the members that
// redraw() goes through. The name is a suffix for four object names: "Small" gives pieItemSmall,
// pieSmall, pieLabelSmall and countSmall.
QWidget* BalanceWidget::pieItem(const QString& label, const QString& name, Pie& pie) {
    auto* item = new QWidget;
    item->setObjectName(QStringLiteral("pieItem") + name);
    auto* column = new QVBoxLayout(item);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ScreenUtils::px(6));
    // These values are placeholders: the redraw() in the constructor replaces them with those held
    // in m_utxo.
    pie.chart = new PieChart({0.0, 100.0}, pieColors(), 200);
    pie.chart->setObjectName(QStringLiteral("pie") + name);
    pie.chart->setFixedSize(ScreenUtils::px(40), ScreenUtils::px(40));
    // The count under it says the number.
    Accessibility::makeDecorative(pie.chart);
    column->addWidget(pie.chart, 0, Qt::AlignHCenter);
    column->addWidget(textLabel(label, QStringLiteral("pieLabel") + name, 16, 500, "muted"), 0,
                      Qt::AlignHCenter);
    pie.count = textLabel({}, QStringLiteral("count") + name, 20, 700);
    column->addWidget(pie.count, 0, Qt::AlignHCenter);
    return item;
}

// The figure on the card and the low-balance chip come from different fields of the reply: the
// total is shown, but the chip depends on main alone. With main at 0.49 the chip shows, at 0.5 it
// does not, however large the total is.
void BalanceWidget::onBalance(const std::optional<BalanceServer::Balances>& balances) {
    if (!balances) return;
    m_totalBalance = balances->balance;
    m_lowBalance = balances->main < 0.5;
    redraw();
    // Started after redraw(), so the new balance is on screen without waiting for the price. Until
    // the price comes, the dollar line still shows the value of an earlier balance.
    startDetached(refreshUsd(m_totalBalance));
}

// Runs detached, so nobody waits for it or sees its result; it has to catch a failed request
// itself. The balance is passed by value and stays the one it was started for, even if
// m_totalBalance changes meanwhile.
QCoro::Task<> BalanceWidget::refreshUsd(double balance) {
    // The widget may be destroyed while the request is under way. The QPointer lives in the
    // coroutine's frame and turns null when that happens.
    QPointer<BalanceWidget> self(this);
    double usd = 0;
    try {
        usd = co_await BalanceServer::getPricesNum(balance);
    } catch (const std::exception& e) {
        // The dollar line keeps its last value; the balance is already shown.
        qCWarning(lcUi) << "balance: no dollar value:" << e.what();
        co_return;
    }
    // Must come before any member is touched, since after the wait `this` may point to a deleted
    // widget.
    if (!self) co_return;
    m_balanceUsd = usd;
    redraw();
}

void BalanceWidget::onBalanceDetail(
    const std::optional<BalanceDetailServer::BalanceDetail>& detail) {
    if (!detail) return;
    m_operatingAmount = detail->operatingAmount;
    m_availableAmount = detail->availableAmount;
    // Taken as delivered, not worked out from the two amounts above; redraw() passes it to the bar
    // unchanged.
    m_operatingProportion = detail->operatingProportion;
    redraw();
}

void BalanceWidget::onRevenue(const std::optional<RevenueServer::Revenue>& revenue) {
    if (!revenue) return;
    // The earnings stay in the QVariant they arrive in and are formatted with
    // NumberFormat::plain(), whereas the balances are doubles shown through fixed6().
    m_totalEarnings = revenue->total;
    m_todayEarnings = revenue->today;
    m_monthEarnings = revenue->month;
    redraw();
}

void BalanceWidget::onUtxoStats(const std::optional<UtxoStatsServer::UtxoStats>& stats) {
    if (!stats) return;
    // Replaces the statistics of all four pies at once, so they always come from the same reply.
    m_utxo = *stats;
    redraw();
}

// Moves the strip to an offset in logical pixels: 0 for the front, one card width for the back.
// Any offset above 0 counts as the back. For a move to 521 the back is shown, the strip slides
// from x = 0 to x = -521, and then the front is hidden.
void BalanceWidget::scrollTo(double offset) {
    // The one place that changes the offset, so m_offset and the strip's position stay in step.
    // The strip moves left as the offset grows, hence the minus sign; move() takes whole pixels,
    // while m_offset keeps the fraction.
    const auto place = [this](double value) {
        m_offset = value;
        m_strip->move(-int(std::lround(value)), 0);
    };
    // Both sides show while the strip moves; once it stands, the one out of view is hidden, so
    // that neither Tab nor a screen reader finds it, and the focus goes over with the card.
    const bool toBack = offset > 0;
    (toBack ? m_back : m_front)->show();
    QWidget* leaving = toBack ? m_front : m_back;
    QWidget* arriving = toBack ? m_backChevron : m_nextChevron;
    // The curve's end may miss the target by a hair; the strip ends exactly on it.
    m_scroll->start(m_offset, offset, scrollMs, SchedulerAnimation::easeInOut(), place,
                    [place, offset, leaving, arriving] {
                        place(offset);
                        // Has to be read before hide(), because Qt takes the focus away from a
                        // widget being hidden. With no focus widget at all the answer is false,
                        // and the focus is left alone.
                        const bool hadFocus = leaving->isAncestorOf(QApplication::focusWidget());
                        leaving->hide();
                        if (hadFocus) arriving->setFocus(Qt::OtherFocusReason);
                    });
}

// Writes the whole state every time, whichever reply came in, so a handler need not know which
// labels its fields feed. A new field needs its line here to become visible.
void BalanceWidget::redraw() {
    m_withdrawIcon->setVisible(m_showWithdraw);
    m_lowBalanceChip->setVisible(m_lowBalance);
    m_totalBalanceText->setText(NumberFormat::withUnit(NumberFormat::fixed6(m_totalBalance)));
    m_usdText->setText(NumberFormat::usd(m_balanceUsd));
    m_totalEarningsText->setText(NumberFormat::withUnit(NumberFormat::plain(m_totalEarnings)));
    m_todayEarningsText->setText(NumberFormat::withUnit(NumberFormat::plain(m_todayEarnings)) +
                                 QStringLiteral(" Today"));
    m_monthEarningsText->setText(QStringLiteral("+") +
                                 NumberFormat::withUnit(NumberFormat::plain(m_monthEarnings)));
    m_operatingText->setText(NumberFormat::withUnit(NumberFormat::fixed6(m_operatingAmount)));
    m_availableText->setText(NumberFormat::withUnit(NumberFormat::fixed6(m_availableAmount)));
    m_operatingBar->setValue(m_operatingProportion);
    // Pairs each pie with its share of the statistics. The chart takes the list of values and the
    // label the separate count, so the number below a pie is not derived from its slices.
    const std::pair<Pie*, const UtxoStatsServer::UtxoShares*> pies[] = {
        {&m_deposit, &m_utxo.deposit},
        {&m_small, &m_utxo.small},
        {&m_medium, &m_utxo.medium},
        {&m_large, &m_utxo.large},
    };
    for (const auto& [pie, shares] : pies) {
        pie->chart->setValues(shares->nums);
        pie->count->setText(QString::number(shares->count));
    }
}
