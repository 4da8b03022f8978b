/*
 * Shows a tutorial as a horizontal strip of pages that slides behind a viewport one page wide.
 * next() and previous() pick an index, wrapping at the ends, and showPage() updates the number,
 * the accessible texts and the visible pages before it starts the animation that moves m_strip.
 * The current offset is read back from the strip's own position, so a turn made in mid-scroll
 * starts from where the strip stands. Arrow keys arrive through an event filter on the parent.
 */
#include "ui/screens/alert/new/show_new_help_widget.h"

#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/chevron.h"
#include "ui/ui_utils/clickable.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/scheduler_animation.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <array>
#include <cmath>

namespace {

constexpr int pagerGap = 10;

// One tutorial page: the asset name of its picture, and the caption, which also serves as the
// chevrons' accessible description.
struct Page {
    const char* image;
    QString text;
};

std::array<Page, ShowNewHelpWidget::pageCount> pages() {
    // The order here is the page order. The array has pageCount entries: one too many does not
    // compile, while a missing one would leave a page with a null image name, so change both
    // together.
    return {{
        {"new_3", QStringLiteral("To begin, deposit ") + Theme::coinUnit +
                      QStringLiteral(" to support transactions processed on the bridge.")},
        {"start_operator",
         QStringLiteral("Click \u201CStart Operator\u201D to begin processing transactions.")},
        {"BTC_icon",
         QStringLiteral("You will need to stake 1 ") + Theme::coinUnit +
             QStringLiteral(" for security deposit if you haven\u2019t done it before.")},
        {"new_2", QStringLiteral("Set up your supported transaction range as an operator. Click "
                                 "\u201CConfirm\u201D and you are all set!")},
        {"new_5", QStringLiteral("To quit and withdraw all your funds, click \u201CQuit "
                                 "Operator\u201D in setting. Flexible withdrawal isn\u2019t "
                                 "available during the beta testnet.")},
    }};
}

QWidget* pageWidget(int index, const Page& page) {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("newHelpPage%1").arg(index + 1));
    // Each page is exactly one scroll step wide, so page i begins at i times this width on the
    // strip.
    widget->setFixedWidth(ScreenUtils::px(ShowNewHelpWidget::pageWidth));
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(ScreenUtils::px(20), 0, ScreenUtils::px(20), 0);
    column->setSpacing(0);
    column->addWidget(ImageUtil::sizeImage(QString::fromLatin1(page.image),
                                           {ScreenUtils::du(296), ScreenUtils::du(296)},
                                           ImageUtil::Fit::Contain),
                      0, Qt::AlignHCenter);
    column->addSpacing(ScreenUtils::px(16));
    QLabel* text = textLabel(page.text, QStringLiteral("newHelpText%1").arg(index + 1), 21, 500);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(text);
    column->addStretch(1);
    return widget;
}

} // namespace

ShowNewHelpWidget::ShowNewHelpWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("newHelpWidget"));
    setFixedSize(ScreenUtils::px(1368), ScreenUtils::px(580));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(40, 40, 40, 40);

    auto* intro = new QVBoxLayout;
    intro->addWidget(
        textLabel(QStringLiteral("Welcome"), QStringLiteral("newHelpWelcome"), 60, 700));
    intro->addSpacing(ScreenUtils::px(20));
    intro->addWidget(
        textLabel(QStringLiteral("Follow this beginner \ntutorial to become a \nbridge "
                                 "operator."),
                  QStringLiteral("newHelpIntro"), 44, 600));
    intro->addStretch(1);
    row->addLayout(intro, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(pagerGap);
    // One page in view; the strip of all five slides behind it.
    const int chevronSide = ScreenUtils::px(40);
    // What is left for a page after the margins, the gap and the chevron row. If px() returned its
    // argument unchanged, that would be 580 - 40 - 40 - 10 - 40 = 450.
    const int viewHeight = height() - row->contentsMargins().top() -
                           row->contentsMargins().bottom() - pagerGap - chevronSide;
    auto* viewport = new QWidget;
    viewport->setObjectName(QStringLiteral("newHelpViewport"));
    viewport->setFixedSize(ScreenUtils::px(pageWidth), viewHeight);
    // The strip is a child of the viewport but in none of its layouts: it can be moved freely, and
    // the viewport clips what lies outside.
    m_strip = new QWidget(viewport);
    m_strip->setObjectName(QStringLiteral("newHelpStrip"));
    auto* stripRow = new QHBoxLayout(m_strip);
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->setSpacing(0);
    const auto all = pages();
    for (int i = 0; i < pageCount; ++i) {
        QWidget* page = pageWidget(i, all[i]);
        // A page out of view is hidden, and keeps its place on the strip.
        QSizePolicy policy = page->sizePolicy();
        // Otherwise the row would close up over hidden pages, and the offsets showPage() scrolls
        // to would no longer match.
        policy.setRetainSizeWhenHidden(true);
        page->setSizePolicy(policy);
        page->setVisible(i == 0);
        stripRow->addWidget(page);
        m_pages[i] = page;
        m_pageTexts[i] = all[i].text;
    }
    m_strip->setFixedSize(pageCount * ScreenUtils::px(pageWidth), viewHeight);
    right->addWidget(viewport);

    auto* pager = new QHBoxLayout;
    pager->addStretch(1);
    auto* left = new Chevron(Chevron::Direction::Left, chevronSide);
    left->setObjectName(QStringLiteral("newHelpPrevious"));
    Clickable::attach(
        left, [this] { previous(); }, QStringLiteral("Previous page"));
    m_chevrons[0] = left;
    pager->addWidget(left);
    m_pageNumber = textLabel({}, QStringLiteral("newHelpPageNumber"), 24, 600);
    m_pageNumber->setAlignment(Qt::AlignCenter);
    m_pageNumber->setMinimumWidth(ScreenUtils::px(60));
    pager->addWidget(m_pageNumber);
    auto* rightChevron = new Chevron(Chevron::Direction::Right, chevronSide);
    rightChevron->setObjectName(QStringLiteral("newHelpNext"));
    Clickable::attach(
        rightChevron, [this] { next(); }, QStringLiteral("Next page"));
    m_chevrons[1] = rightChevron;
    pager->addWidget(rightChevron);
    pager->addStretch(1);
    right->addLayout(pager);
    row->addLayout(right);

    m_scroll = new SchedulerAnimation(this);
    // The first page does not go through showPage(), so its number and descriptions are set here.
    m_pageNumber->setText(QStringLiteral("1"));
    describePage();
}

// Reads m_pageIndex, so it has to run after the index has changed; index 2 gives "Page 3 of 5".
void ShowNewHelpWidget::describePage() {
    const QString where = QStringLiteral("Page %1 of %2").arg(m_pageIndex + 1).arg(pageCount);
    Accessibility::setName(m_pageNumber, where);
    // The arrows keep the focus as the pages turn: what they say is the page now in view.
    for (QWidget* chevron : m_chevrons)
        Accessibility::setDescription(chevron,
                                      where + QStringLiteral(": ") + m_pageTexts[m_pageIndex]);
}

// The filter is installed on show because the widget may be given its parent only after
// construction. Showing it again does no harm: Qt keeps a single registration per filter object.
void ShowNewHelpWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The arrow keys turn the pages wherever the focus is in the dialog, the close image too.
    if (parentWidget()) parentWidget()->installEventFilter(this);
}

bool ShowNewHelpWidget::eventFilter(QObject* watched, QEvent* event) {
    // The parent gets the key presses that the focused child has ignored, as Qt passes those up.
    if (watched == parentWidget() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // On macOS Qt marks arrow keys with KeypadModifier, so it is let through; with Shift, Ctrl
        // or Alt held the key is left alone.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Right) {
                next();
                return true;
            }
            if (key->key() == Qt::Key_Left) {
                previous();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The strip moves left as the pages advance, so its x is zero or negative and the offset is the
// positive distance.
int ShowNewHelpWidget::scrollOffset() const {
    return -m_strip->x();
}

// From the last page the index returns to 0, and the strip slides back across all the pages
// between.
void ShowNewHelpWidget::next() {
    showPage(m_pageIndex + 1 == pageCount ? 0 : m_pageIndex + 1);
}

void ShowNewHelpWidget::previous() {
    showPage(m_pageIndex == 0 ? pageCount - 1 : m_pageIndex - 1);
}

void ShowNewHelpWidget::showPage(int index) {
    // The index changes at once, not when the scroll ends, so quick repeated clicks count on from
    // the page asked for last.
    m_pageIndex = index;
    m_pageNumber->setText(QString::number(index + 1));
    // The pages the strip passes show while it moves; once it stands, only this one.
    const int from = qBound(0, scrollOffset() / qMax(1, ScreenUtils::px(pageWidth)), pageCount - 1);
    // With pages 600 wide and the strip at offset 900, from is 1; going to index 3 shows pages 1,
    // 2 and 3. The qMax() above rules out a division by zero.
    for (int i = qMin(from, index); i <= qMax(from, index); ++i)
        m_pages[i]->show();
    describePage();
    // Whole pixels, as the pages are laid: every page lands exactly in view.
    const double target = double(ScreenUtils::px(pageWidth)) * index;
    // The first callback places the strip at each step, negating the offset; the second runs at
    // the end and hides every page but the one asked for.
    m_scroll->start(
        scrollOffset(), target, scrollMs, SchedulerAnimation::easeInOut(),
        [this](double offset) { m_strip->move(-int(std::lround(offset)), 0); },
        [this, index] {
            for (int i = 0; i < pageCount; ++i)
                m_pages[i]->setVisible(i == index);
        });
}

void ShowNewHelpWidget::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // The scaled background is kept between paints and loaded again only when it is missing or its
    // logical size differs from the widget's.
    if (m_background.isNull() || m_background.deviceIndependentSize() != QSizeF(size())) {
        // Loaded in device pixels: at a ratio of 2, a widget of 1368 x 580 asks for 2736 x 1160,
        // and setting the ratio makes it draw at the logical size again.
        m_background = ImageUtil::pixmap(QStringLiteral("new_bg"), size() * ratio);
        m_background.setDevicePixelRatio(ratio);
    }
    QPainter(this).drawPixmap(0, 0, m_background);
}
