/*
 * Shows the logo on white and queries the stake through the bridge service, once on construction
 * and again whenever the logo is activated. The answer is dropped.
 */
#include "ui/screens/test/api_test_screen.h"

#include "common/detached.h"
#include "network/apis/bridge_api_service.h"
#include "ui/ui_utils/clickable.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/theme.h"

#include <QPainter>
#include <QVBoxLayout>

ApiTestScreen::ApiTestScreen(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    QLabel* logo = ImageUtil::sizeImage(QStringLiteral("logo_main"),
                                        {ScreenUtils::du(340), ScreenUtils::du(60)});
    Clickable::attach(
        logo, [this] { apis(); }, QStringLiteral("Run the API calls"));
    column->addWidget(logo, 0, Qt::AlignCenter);
    apis();
}

void ApiTestScreen::apis() {
    // The temporary service lives in the coroutine until the awaited query ends. The lambda
    // captures nothing, so the coroutine doesn't depend on the closure, which is gone by then.
    startDetached([]() -> QCoro::Task<> { co_await BridgeApiService().queryStake(); }());
}

void ApiTestScreen::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Theme::white);
}
