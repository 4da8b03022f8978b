/*
 * Runs the daemon's install script behind a logo card with a progress bar, then moves on according
 * to the result. The constructor starts initOperator(); success leads to loadOpenHome() when the
 * session is logged in and to the login route otherwise, while failure opens the log page and
 * shows a retry link. Install stage, open stage and progress are kept as members, and redraw()
 * turns them into what is visible, so a change of any of them has to be followed by redraw().
 * Waits and callbacks can outlast the screen, hence the QPointer checks after them.
 */
#include "ui/screens/root/init_operator_screen.h"

#include "common/common_info_helper.h"
#include "common/detached.h"
#include "common/home_storage_watch.h"
#include "common/navigator.h"
#include "common/open_home.h"
#include "common/toast.h"
#include "platform/logging.h"
#include "platform/scheduler.h"
#include "server/binary_server.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/card.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/rounded_progress_bar.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The background prepared for the next set-up screen. An image, not a pixmap: it may outlive
// the application object when no set-up screen comes to take it.
QImage& preparedBackground() {
    // One slot shared by prepareBackground(), which fills it, and the constructor, which empties
    // it; a second preparation replaces the first.
    static QImage picture;
    return picture;
}

QImage decodeBackground(QSize size, qreal ratio) {
    // The picture is made in device pixels: 800 by 600 at ratio 1.5 asks for 1200 by 900. If it
    // can't be loaded, a plain fill of the same size takes its place, so painting goes on as
    // usual.
    QImage picture = ImageUtil::image(QString("init_bg"), size * ratio);
    if (picture.isNull()) {
        picture = QImage(size * ratio, QImage::Format_RGB32);
        picture.fill(Theme::page);
    }
    // With the ratio set, the 1200 by 900 picture reports 800 by 600 again, which is the size
    // paintEvent() compares with the widget's.
    picture.setDevicePixelRatio(ratio);
    return picture;
}

QPushButton* link(const QString& text, const QString& objectName) {
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    Theme::setRole(button, "link");
    Theme::setFont(button, ScreenUtils::px(20));
    // Hidden from the start; redraw() shows a link once its own step has failed.
    button->hide();
    return button;
}

} // namespace

// The exchange leaves an empty image in the slot, so the prepared picture is used by one screen
// only. If nothing was prepared, m_background starts null and the first paint decodes it.
InitOperatorScreen::InitOperatorScreen(QWidget* parent)
    : QWidget(parent),
      m_background(QPixmap::fromImage(std::exchange(preparedBackground(), QImage()))) {
    setObjectName(QString("initOperatorScreen"));
    auto* page = new QVBoxLayout(this);
    auto* card = new Card(Card::setupSize, {ScreenUtils::px(40), 0, ScreenUtils::px(40), 0}, this);
    card->setObjectName(QString("setupCard"));
    page->addStretch(1);
    page->addWidget(card, 0, Qt::AlignHCenter);

    QVBoxLayout* column = card->column();
    column->addStretch(1);
    column->addWidget(
        ImageUtil::sizeImage(QString("logo_main"), {ScreenUtils::du(340), ScreenUtils::du(60)}), 0,
        Qt::AlignHCenter);
    column->addSpacing(ScreenUtils::px(70));
    m_reloadLink = link(QString("click here re load"), QString("reloadLink"));
    m_reloadOperatorLink =
        link(QString("click here re load operator"), QString("reloadOperatorLink"));
    column->addWidget(m_reloadLink, 0, Qt::AlignHCenter);
    column->addWidget(m_reloadOperatorLink, 0, Qt::AlignHCenter);
    // Below the card, which keeps its own contents.
    m_storageProblem = new QLabel(this);
    m_storageProblem->setObjectName(QString("storageProblem"));
    m_storageProblem->setTextFormat(Qt::PlainText);
    m_storageProblem->setWordWrap(true);
    m_storageProblem->setAlignment(Qt::AlignCenter);
    Theme::setRole(m_storageProblem, "error");
    Theme::setFont(m_storageProblem, 15);
    m_storageProblem->setFixedWidth(card->width());
    // Room for two lines: the layout gives a wrapped label only its one-line height.
    m_storageProblem->setMinimumHeight(ScreenUtils::px(48));
    m_storageProblem->hide();
    page->addWidget(m_storageProblem, 0, Qt::AlignHCenter);
    page->addStretch(1);
    column->addSpacing(ScreenUtils::px(30));
    m_bar = new RoundedLinearProgressIndicator(Theme::page, Theme::brand, 15);
    m_bar->setFixedHeight(ScreenUtils::px(30));
    Accessibility::setName(m_bar, QStringLiteral("Set-up progress"));
    column->addWidget(m_bar);
    column->addStretch(1);

    // Each link repeats its own step only: the first reinstalls, the second tries the daemon again
    // without a new installation.
    connect(m_reloadLink, &QPushButton::clicked, this, [this] { startDetached(initOperator()); });
    connect(m_reloadOperatorLink, &QPushButton::clicked, this, [this] { loadOpenHome(); });
    connect(&HomeStorageWatch::instance(), &HomeStorageWatch::changed, this,
            &InitOperatorScreen::storageChanged);
    // Comes last because the coroutine runs at once up to its first real wait, and its redraw()
    // needs the links, label and bar created above.
    startDetached(initOperator());
}

InitOperatorScreen::~InitOperatorScreen() {
    cancelProgressTimer();
}

QCoro::Task<> InitOperatorScreen::initOperator() {
    // A second copy into the same folder while one runs would trip over the first.
    if (m_installing) co_return;
    m_installing = true;
    QPointer<InitOperatorScreen> self(this);
    Toast::showLoading(QString("Loading Docker.... "));
    // The task is created before the progress timer and awaited after it, so the bar can move
    // while the script is still at work.
    QCoro::Task<QVariantMap> install = BinaryServer::instance().runScript();
    startProgressTimer();
    const QVariantMap result = co_await std::move(install);
    // The screen may have been destroyed during the wait. From here on members may be touched only
    // because this check passed.
    if (!self) co_return;
    m_installing = false;

    if (result.value(QString("status")).toBool()) {
        // The progress timer is left running on success, so the bar keeps filling while the daemon
        // is opened or the login route is awaited.
        m_installStage = InstallStage::Installed;
        redraw();
        bool loggedIn = false;
        try {
            // An exception here counts as not logged in: loggedIn stays false and the user is led
            // to the login route.
            loggedIn = CommonInfoHelper::instance().isLogin();
        } catch (const std::exception& e) {
            qCWarning(lcUi) << "the stored phrase gave no keys:" << e.what();
        }
        if (loggedIn) {
            loadOpenHome();
            co_return;
        }
        Toast::dismiss();
        co_await Scheduler::instance().delay(2000);
        if (self)
            if (Navigator* navigator = navigatorKey.currentState())
                navigator->replaceAllNamed(Routes::login);
        co_return;
    }

    // The timer has to stop before the progress is reset, or its next tick would move the bar off
    // 0 again. A retry then starts from an empty bar.
    cancelProgressTimer();
    m_installStage = InstallStage::Failed;
    m_progress = 0;
    redraw();
    if (Navigator* navigator = navigatorKey.currentState())
        navigator->pushNamed(Routes::errorLogs, result.value(QString("error")).toString());
    tellStorageProblem();
}

void InitOperatorScreen::tellStorageProblem() {
    // Said under the card, not in a toast: the failure's own toast stays on screen.
    HomeStorageWatch::instance().check(false);
    // Needed even when the storage state is unchanged: after a failed opening this is the call
    // that makes the new stage, and with it the second link, visible.
    redraw();
}

void InitOperatorScreen::storageChanged() {
    // Nothing runs again by itself: once the home can be written, the links retry.
    redraw();
}

void InitOperatorScreen::loadOpenHome() {
    // One daemon start at a time: a second would fail on the port the first one holds.
    if (m_opening) return;
    m_opening = true;
    // The callback holds a QPointer instead of this, as it may come after the screen is gone.
    // Until it comes, m_opening turns further calls away.
    QPointer<InitOperatorScreen> self(this);
    OpenHome::openHome([self](bool opened) {
        if (!self) return;
        self->m_opening = false;
        self->m_openStage = opened ? OpenStage::Opened : OpenStage::Failed;
        if (opened)
            self->redraw();
        else
            self->tellStorageProblem();
    });
}

void InitOperatorScreen::prepareBackground(QSize size, qreal devicePixelRatio) {
    // An empty size has nothing to decode, so a picture prepared earlier stays in its slot.
    if (size.isEmpty()) return;
    preparedBackground() = decodeBackground(size, devicePixelRatio);
}

// The bar shows elapsed time, not the script's real progress. Each half second adds 0.03, so it
// stands at 0.99 after 33 ticks and stops at 1.02 after 34, about 17 seconds. Any earlier timer is
// cancelled first, or two would advance the bar at double speed.
void InitOperatorScreen::startProgressTimer() {
    cancelProgressTimer();
    m_progressTimer = Scheduler::instance().periodic(500, this, [this] {
        m_progress += 0.03;
        redraw();
        if (m_progress >= 1.0) cancelProgressTimer();
    });
}

void InitOperatorScreen::cancelProgressTimer() {
    // The pointer is null until the first start, and the destructor calls this too.
    if (m_progressTimer) m_progressTimer->cancel();
}

void InitOperatorScreen::redraw() {
    m_reloadLink->setVisible(m_installStage == InstallStage::Failed);
    m_reloadOperatorLink->setVisible(m_openStage == OpenStage::Failed);
    // The storage text is shown only beside a failed step; a problem noticed while all goes well
    // stays hidden.
    const QString problem = HomeStorageWatch::text(HomeStorageWatch::instance().state());
    m_storageProblem->setText(problem);
    m_storageProblem->setVisible(!problem.isEmpty() && (m_installStage == InstallStage::Failed ||
                                                        m_openStage == OpenStage::Failed));
    m_bar->setValue(m_progress);
}

// A null pixmap measures 0 by 0 and so is decoded at the first paint. The ratio is compared as
// well, because a move to a display with another scale changes the pixels needed while the
// widget's size may stay the same.
void InitOperatorScreen::paintEvent(QPaintEvent*) {
    // Decoding the picture costs far more than one frame of the spinner above it: once per size.
    if (m_background.deviceIndependentSize() != QSizeF(size()) ||
        m_background.devicePixelRatio() != devicePixelRatioF())
        m_background = QPixmap::fromImage(decodeBackground(size(), devicePixelRatioF()));
    QPainter(this).drawPixmap(0, 0, m_background);
}
