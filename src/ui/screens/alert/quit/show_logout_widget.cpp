#include "ui/screens/alert/quit/show_logout_widget.h"

#include "common/common_info_helper.h"
#include "common/detached.h"
#include "common/navigator.h"
#include "network/apis/operator_api_service.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/widgets/open_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QCoro::Task<> leave(QPointer<ShowLogoutWidget> dialog) {
    CommonInfoHelper& session = CommonInfoHelper::instance();
    if (session.runStatus == OPERATOR_RUN_STATUE::OPERATOR_RUN) {
        // Whatever the daemon answers (or if it cannot), the logout goes on.
        OperatorApiService api;
        co_await api.pauseReceiveTask();
        // Gone only when something else already replaced the stack (a rejected token).
        if (!dialog) co_return;
    }
    startDetached(session.logout());
    if (Navigator* navigator = navigatorKey.currentState())
        navigator->replaceAllNamed(Routes::login);
}

} // namespace

ShowLogoutWidget::ShowLogoutWidget(QWidget* parent) : Card(Card::dialogSize) {
    setParent(parent);
    setObjectName(QStringLiteral("logoutWidget"));
    QVBoxLayout* column = this->column();
    column->addStretch(1);
    column->addWidget(ImageUtil::sizeImage(QStringLiteral("secret"),
                                           {ScreenUtils::du(100), ScreenUtils::du(100)},
                                           ImageUtil::Fit::Contain),
                      0, Qt::AlignHCenter);
    column->addSpacing(ScreenUtils::px(20));
    QLabel* text = textLabel(message, QStringLiteral("logoutMessage"), 22, 700);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addSpacing(ScreenUtils::px(30));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(ScreenUtils::px(30));
    buttons->addStretch(1);
    m_back = new PillButton(QStringLiteral("Back"), PillButton::Tone::Secondary);
    m_back->setObjectName(QStringLiteral("logoutBack"));
    connect(m_back, &QPushButton::clicked, this, [this] { closeDialog(this); });
    buttons->addWidget(m_back);
    m_logOut = new PillButton(QStringLiteral("Log Out"));
    m_logOut->setObjectName(QStringLiteral("logoutConfirm"));
    connect(m_logOut, &QPushButton::clicked, this, [this] { logOut(); });
    buttons->addWidget(m_logOut);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
}

void ShowLogoutWidget::logOut() {
    // Once chosen the logout is not taken back: "Back" would leave the pause's answer with no
    // dialog to finish on, and a second "Log Out" would pause twice.
    if (m_leaving) return;
    m_leaving = true;
    m_back->setEnabled(false);
    m_logOut->setEnabled(false);
    startDetached(leave(this));
}
