/*
 * Runs the real application window inside the calling process, acts on it with synthetic mouse and
 * key events, and reports what it shows. The constructor installs the process-wide services,
 * start() builds a window on them, and quit() takes it down but keeps the driver ready for another
 * start(). Two clocks matter: advance() moves the virtual one that the application's delays use,
 * while waitUntil() lets real time pass for child processes and the network. The start-up walk
 * needs both, in the order leaveWelcome(), finishSetUp(), throughOpenHome().
 */
#include "app_driver.h"
#include "wait_until.h"

#include "integration_harness.h"

#include "screenshot.h"

#include "common/common_info_helper.h"
#include "common/enums.h"
#include "common/navigator.h"
#include "common/toast.h"
#include "main/my_app.h"
#include "network/http/http_util.h"
#include "platform/channel/plugin_registry.h"
#include "platform/process_runner.h"
#include "platform/secure_store.h"
#include "platform/settings.h"
#include "server/asset_paths.h"
#include "server/binary_server.h"
#include "server/timers/shared_pollers.h"
#include "ui/ui_utils/toast_overlay.h"
#include "ui/widgets/route_stack.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QThread>

// Every toast goes to the window's overlay and into a list the test reads.
class ToastTee : public ToastPresenter {
public:
    void showLoading(const QString& text) override {
        record("loading", text);
        if (overlay) overlay->showLoading(text);
    }
    void showInfo(const QString& text) override {
        record("info", text);
        if (overlay) overlay->showInfo(text);
    }
    void showErrorToast(const QString& text) override {
        record("error", text);
        if (overlay) overlay->showErrorToast(text);
    }
    void showSuccessToast(const QString& text) override {
        record("success", text);
        if (overlay) overlay->showSuccessToast(text);
    }
    void dismiss() override {
        if (overlay) overlay->dismiss();
    }
    bool isShowing() const override { return overlay && overlay->isShowing(); }

    // Becomes null when the window is deleted, while this object lives on with the driver; hence
    // the check before each use.
    QPointer<ToastOverlay> overlay;
    QStringList seen;

private:
    // showInfo("Copied") is kept as "info:Copied", so a test can match the kind, the text or both.
    void record(const char* kind, const QString& text) {
        seen << QString::fromLatin1(kind) + QLatin1Char(':') + text;
    }
};

namespace {

// Compared with the overlay's text character by character, the trailing space included. If the
// application's wording changes, finishSetUp() would take the set-up for finished at once.
const QString loadingDocker = QStringLiteral("Loading Docker.... ");
const QString openingOperator = QStringLiteral("Open Operator....");

QString kindName(ToastOverlay::Kind kind) {
    switch (kind) {
    case ToastOverlay::Kind::None: return QStringLiteral("none");
    case ToastOverlay::Kind::Loading: return QStringLiteral("loading");
    case ToastOverlay::Kind::Info: return QStringLiteral("info");
    case ToastOverlay::Kind::Error: return QStringLiteral("error");
    case ToastOverlay::Kind::Success: return QStringLiteral("success");
    }
    return {};
}

// Gives the content, not the look: a password field returns its real characters, and a rich-text
// label its markup.
QString widgetText(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* line = qobject_cast<const QLineEdit*>(widget)) return line->text();
    if (auto* field = qobject_cast<const QPlainTextEdit*>(widget)) return field->toPlainText();
    return QStringLiteral("");
}

} // namespace

// An empty option means the build's own folder or library, so acceptance_app can pass on the
// values of arguments that were not given.
AppDriver::AppDriver(Options options)
    : m_options(std::move(options)), m_toasts(std::make_unique<ToastTee>()) {
    // The scheduler is a member of this driver but is installed for the whole process, so only one
    // driver may exist at a time, and the destructor takes it out again.
    Scheduler::setInstance(&m_scheduler);
    ProcessRunner::setInstance(nullptr);
    SecureStore::setInstance(nullptr);
    AssetPaths::setOverride(m_options.assetFolder.isEmpty() ? QStringLiteral(OMBRIX_BUILD_ASSET_DIR)
                                                            : m_options.assetFolder);
    // Static because the set-up belongs to the process, while each test creates a driver of its
    // own.
    static bool applicationSetUp = false;
    if (!applicationSetUp) {
        MyApp::setUpApplication();
        // A text cursor blinking in real time would differ from one screenshot to the next.
        QApplication::setCursorFlashTime(0);
        applicationSetUp = true;
    }
    // As main() does; a process loads it once, and a missing library leaves the channel
    // without a handler.
    PluginRegistry::instance().loadPlugin(m_options.pluginPath.isEmpty()
                                              ? QStringLiteral(OMBRIX_TEST_KORRIN_LIBRARY)
                                              : m_options.pluginPath,
                                          QStringLiteral("korrin"));
}

// quit() comes first, so that the window and the pollers end while the virtual scheduler is still
// installed.
AppDriver::~AppDriver() {
    quit();
    Toast::setPresenter(nullptr);
    AssetPaths::setOverride({});
    Scheduler::setInstance(nullptr);
}

// Can be called again for a restart: the running window is closed first, and session, toasts and
// visited routes begin anew. The virtual clock is not set back.
void AppDriver::start() {
    quit();
    CommonInfoHelper::instance() = CommonInfoHelper();
    HttpUtil::resetForTests();
    m_toasts->seen.clear();
    m_app = std::make_unique<MyApp>();
    // The window's constructor may already have pushed routes before the signal is connected, so
    // the list begins with what is on the stack.
    m_visited = routes();
    // A dialog pushed without a name is skipped, and closing it adds nothing either: home, unnamed
    // dialog, home is recorded as one home. The window is the connection's context, so the
    // connection ends with it.
    QObject::connect(m_app->routes(), &RouteStack::changed, m_app.get(), [this] {
        const QString name = topRoute();
        if (!name.isEmpty() && (m_visited.isEmpty() || m_visited.last() != name)) m_visited << name;
    });
    m_toasts->overlay = m_app->overlay();
    Toast::setPresenter(m_toasts.get());
    m_app->resize(MyApp::windowSize);
    m_app->show();
    // Without an active window QApplication::focusWidget() is null, and RouteStack relies on it
    // for Tab and for giving the focus back after a dialog.
    QApplication::setActiveWindow(m_app.get());
    settle();
}

// Does nothing without a window, so the destructor, start() and the end of the process may each
// call it. The session keeps isLoggedOut set until the next start() replaces it.
void AppDriver::quit() {
    if (!m_app) return;
    // What ends from here on ends with the application; nothing may show for it.
    CommonInfoHelper::instance().isLoggedOut = true;
    SharedPollers::stopAll();
    Toast::setPresenter(nullptr);
    m_app.reset();
    // The application's process would end here: the daemon runs on, unwatched, until the next
    // start's installation ends it.
    BinaryServer::instance().forgetRunScripts();
    settle();
}

bool AppDriver::leaveWelcome() {
    // The delay is set once the session has loaded, which takes real time.
    return waitUntil(
        [&] {
            if (topRoute() != Routes::welcome) return true;
            // Steps taken before the delay is set do no harm. Once it is set, a delay of 1000 ms
            // would be over after ten rounds.
            advance(100);
            return topRoute() != Routes::welcome;
        },
        15000);
}

// True means that set-up is over, not that it worked: a new route, the reload link or a changed
// toast each end the wait. A missing toast counts as changed, so the loading toast must already
// show when this is called.
bool AppDriver::finishSetUp() {
    if (topRoute() != Routes::initOperator) return false;
    return waitUntil(
        [&] {
            return topRoute() != Routes::initOperator || isShown(QStringLiteral("reloadLink")) ||
                   toastText() != loadingDocker;
        },
        60000);
}

// The virtual clock moves only after the toast shows, since a delay that has not begun cannot be
// passed. The results of the two middle waits are dropped on purpose, so a daemon that fails still
// reaches the last check. True says only that the toast went; the error screen may be on top.
bool AppDriver::throughOpenHome() {
    if (!waitUntil([&] { return toastText() == openingOperator; }, 15000)) return false;
    advance(2000);
    // Right after a logout the start waits, in real time, for the old daemon to end (whose
    // port may still answer meanwhile); the 5 s begin once the run script has started.
    waitUntil(
        [&] {
            return BinaryServer::instance().isOperatorRunning() || topRoute() == Routes::errorLogs;
        },
        20000);
    // A daemon that does not come up is a case of its own: this waits only a while for it.
    const quint16 port = quint16(AppSettings::operatorPort());
    waitUntil([&] { return integration::portAccepts(port) || topRoute() == Routes::errorLogs; },
              20000);
    advance(5000);
    return waitUntil([&] { return toastText() != openingOperator; }, 20000);
}

QStringList AppDriver::routes() const {
    return m_app ? m_app->routes()->routeNames() : QStringList();
}

QString AppDriver::topRoute() const {
    const QStringList names = routes();
    return names.isEmpty() ? QString() : names.last();
}

QString AppDriver::toastKind() const {
    return m_app ? kindName(m_app->overlay()->kind()) : QString();
}

// A dismissed overlay can stay visible while it fades; its kind is None by then, and its old text
// is not reported.
QString AppDriver::toastText() const {
    return m_app && m_app->overlay()->kind() != ToastOverlay::Kind::None ? m_app->overlay()->text()
                                                                         : QString();
}

const QStringList& AppDriver::toasts() const {
    return m_toasts->seen;
}

// RouteStack hides pages under a full page, so the visibility test leaves out their controls. The
// second search finds what lies outside the top route, such as a page under a dialog, and the
// route widget itself, which findChildren() on it does not return.
QWidget* AppDriver::find(const QString& objectName) const {
    if (!m_app) return nullptr;
    // The top route first: a dialog's controls before those of the page under it.
    if (QWidget* top = m_app->routes()->top()) {
        for (QWidget* widget : top->findChildren<QWidget*>(objectName))
            if (widget->isVisible()) return widget;
    }
    for (QWidget* widget : m_app->findChildren<QWidget*>(objectName))
        if (widget->isVisible()) return widget;
    return nullptr;
}

QString AppDriver::text(const QString& objectName) const {
    const QWidget* widget = find(objectName);
    return widget ? widgetText(widget) : QString();
}

bool AppDriver::isShown(const QString& objectName) const {
    return find(objectName) != nullptr;
}

QJsonObject AppDriver::session() const {
    const CommonInfoHelper& s = CommonInfoHelper::instance();
    return {{QStringLiteral("operatorUuid"), s.operatorUuid},
            {QStringLiteral("invitationCode"), s.invitationCode},
            {QStringLiteral("mainAddress"), s.mainAddress},
            {QStringLiteral("stakeTxId"), s.stakeTxId},
            {QStringLiteral("runStatus"), toString(s.runStatus)},
            {QStringLiteral("isLoggedOut"), s.isLoggedOut}};
}

// After quit() the routes and the current toast are empty, while the toast list, the visited
// routes and the session still hold what the last run left.
QJsonObject AppDriver::state() const {
    return {{QStringLiteral("routes"), QJsonArray::fromStringList(routes())},
            {QStringLiteral("toastKind"), toastKind()},
            {QStringLiteral("toastText"), toastText()},
            {QStringLiteral("toasts"), QJsonArray::fromStringList(toasts())},
            {QStringLiteral("visited"), QJsonArray::fromStringList(visited())},
            {QStringLiteral("session"), session()}};
}

// True means that the widget was found, not that it reacted: a disabled button gives true as well.
// The click may close the screen and settle() then deletes it, so target must not be used
// afterwards.
bool AppDriver::tap(const QString& objectName) {
    QWidget* target = find(objectName);
    if (!target) return false;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    settle();
    return true;
}

bool AppDriver::type(const QString& objectName, const QString& text) {
    QWidget* target = find(objectName);
    if (!target) return false;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    target->setFocus();
    // Selecting all and deleting makes the new text replace the old one; an empty text just clears
    // the field.
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Delete);
    QTest::keyClicks(target, text);
    settle();
    return true;
}

// Unlike type(), this keeps what the field holds and inserts at the cursor. The caller fills the
// clipboard beforehand.
bool AppDriver::paste(const QString& objectName) {
    QWidget* target = find(objectName);
    if (!target) return false;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    settle();
    return true;
}

void AppDriver::advance(qint64 ms) {
    m_scheduler.advance(ms);
    settle();
}

bool AppDriver::waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::waitUntil(condition, timeoutMs);
}

// Deferred deletions are sent explicitly, because processEvents() alone can leave them pending
// outside a running event loop. Three passes let events posted by earlier ones run too. With 0 ms
// the body runs once without sleeping; with 50 ms it repeats about five times, 10 ms apart.
void AppDriver::settle(int ms) {
    QDeadlineTimer deadline(ms);
    do {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        if (ms > 0) QThread::msleep(10);
    } while (!deadline.hasExpired());
}

void AppDriver::shoot(const QString& name) {
    if (!m_app) return;
    // Kind None on a visible overlay means that it is still fading. Time moves only in that case,
    // since an advance also brings the application's other timers closer.
    if (m_app->overlay()->kind() == ToastOverlay::Kind::None && m_app->overlay()->isVisible())
        m_scheduler.advance(200);
    settle();
    ::shoot(m_app.get(), name);
}
