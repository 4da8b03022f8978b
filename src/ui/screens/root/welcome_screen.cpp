#include "ui/screens/root/welcome_screen.h"

#include "common/common_info_helper.h"
#include "common/detached.h"
#include "common/device_info_helper.h"
#include "common/navigator.h"
#include "platform/logging.h"
#include "platform/scheduler.h"
#include "ui/screens/root/init_operator_screen.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/peer_text.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

WelcomeScreen::WelcomeScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QString("welcomeScreen"));
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(
        ImageUtil::sizeImage(QString("logo_main"), {ScreenUtils::du(340), ScreenUtils::du(60)}), 0,
        Qt::AlignCenter);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QString("startupProblem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setAlignment(Qt::AlignCenter);
    Theme::setRole(m_problem, "error");
    Theme::setFont(m_problem, 15);
    m_problem->hide();
    // The whole width: a label centred in the column wraps at its first width.
    column->addWidget(m_problem);
    column->addStretch(1);
    startDetached(initApp());
}

QCoro::Task<> WelcomeScreen::initApp() {
    QPointer<WelcomeScreen> self(this);
    // A locked keyring waits for the desktop's unlock prompt, which may never come (no prompter
    // on a remote session): after a while, say what the start is waiting for.
    const std::shared_ptr<ScheduledTimer> waiting =
        Scheduler::instance().singleShot(keyringWaitMs, this, [this] {
            m_problem->setText(waitingForKeyring);
            Theme::setRole(m_problem, "muted");
            m_problem->show();
        });
    try {
        co_await CommonInfoHelper::instance().init();
        co_await DeviceInfoHelper::instance().init();
    } catch (const std::exception& e) {
        waiting->cancel();
        // The walk stops here; nothing stored is touched, so a restart can try again.
        qCWarning(lcUi) << "start-up stopped:" << e.what();
        if (self) {
            Theme::setRole(m_problem, "error");
            m_problem->setText(QString("The application could not load its stored session.\n%1\n"
                                       "Nothing was changed; check that the desktop keyring is "
                                       "unlocked and start the application again.")
                                   .arg(PeerText::cut(QString::fromUtf8(e.what()))));
            m_problem->show();
        }
        co_return;
    }
    waiting->cancel();
    if (!self) co_return;
    m_problem->hide();
    // Runs once the wait below has started, so within it: the logo stands still meanwhile.
    QMetaObject::invokeMethod(
        this, [this] { InitOperatorScreen::prepareBackground(size(), devicePixelRatioF()); },
        Qt::QueuedConnection);
    co_await Scheduler::instance().delay(2000);
    if (self)
        if (Navigator* navigator = navigatorKey.currentState())
            navigator->replaceAllNamed(Routes::initOperator);
}

void WelcomeScreen::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Theme::white);
}
