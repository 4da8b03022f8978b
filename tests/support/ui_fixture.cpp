#include "ui_fixture.h"

#include "common/common_info_helper.h"
#include "common/operator_health.h"
#include "main/my_app.h"
#include "screenshot.h"
#include "server/asset_paths.h"
#include "server/timers/shared_pollers.h"
#include "ui/ui_utils/toast_overlay.h"
#include "ui/widgets/route_stack.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

void UiFixture::SetUp() {
    Scheduler::setInstance(&scheduler);
    ProcessRunner::setInstance(&processes);
    SecureStore::setInstance(&store);
    AssetPaths::setOverride(QStringLiteral(OMBRIX_BUILD_ASSET_DIR));
    DesktopNotifier::setInstance(&notifications);
    CommonInfoHelper::instance() = CommonInfoHelper();
    OperatorHealth::instance().reset();
    static bool fontsLoaded = false;
    if (!fontsLoaded) {
        MyApp::setUpApplication();
        // A text cursor that blinks in real time would differ from one screenshot to the next.
        QApplication::setCursorFlashTime(0);
        fontsLoaded = true;
    }
}

void UiFixture::TearDown() {
    // Run scripts still held end now, as after a logout, so no run outlives its test.
    CommonInfoHelper::instance().isLoggedOut = true;
    while (processes.finishHeld(ProcessResult{}))
        QCoreApplication::processEvents();
    SharedPollers::stopAll(); // class-wide timers must not outlive the test
    app.reset();
    settle();
    DesktopNotifier::setInstance(nullptr);
    SecureStore::setInstance(nullptr);
    ProcessRunner::setInstance(nullptr);
    Scheduler::setInstance(nullptr);
    AssetPaths::setOverride({});
    CommonInfoHelper::instance() = CommonInfoHelper();
    OperatorHealth::instance().reset();
}

void UiFixture::openApp() {
    app = std::make_unique<MyApp>();
    app->resize(MyApp::windowSize);
    app->show();
    settle();
}

RouteStack* UiFixture::routes() const {
    return app->routes();
}
ToastOverlay* UiFixture::overlay() const {
    return app->overlay();
}
QWidget* UiFixture::top() const {
    return app ? app->routes()->top() : nullptr;
}

void UiFixture::settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void UiFixture::clickRepeatedly(QWidget* widget, int n) {
    const QPoint at = widget->rect().center();
    for (int i = 0; i < n; ++i) {
        if (i == 1)
            QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
        else
            QTest::mousePress(widget, Qt::LeftButton, {}, at);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    }
}

void UiFixture::pointerDoubleClick(QPoint at, int gapMs, const std::function<void()>& between) {
    QWindow* window = app->window()->windowHandle();
    const QPointF global = window->mapToGlobal(QPointF(at));
    // Well after QTest's own clicks, so the first click starts a sequence of its own.
    const int start = QTest::lastMouseTimestamp + 1000;
    const auto click = [&](int time) {
        qt_handleMouseEvent(window, at, global, Qt::LeftButton, Qt::LeftButton,
                            QEvent::MouseButtonPress, Qt::NoModifier, time);
        qt_handleMouseEvent(window, at, global, Qt::NoButton, Qt::LeftButton,
                            QEvent::MouseButtonRelease, Qt::NoModifier, time + 40);
        settle();
    };
    click(start);
    if (between) between();
    click(start + gapMs);
    // QTest's next click must not make a double click with these.
    QTest::lastMouseTimestamp = start + gapMs + 1000;
}

void UiFixture::shoot(const QString& name) const {
    settle();
    ::shoot(app.get(), name);
}
