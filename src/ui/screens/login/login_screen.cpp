/*
 * Shows a code field and turns a completed code into either a message or a move to the next
 * screen. CodeField emits the code, onCompleted() asks the bridge about it, and the answer leads
 * to a toast, a reason under the field, or session data and navigation.
 */
#include "ui/screens/login/login_screen.h"

#include "common/common_info_helper.h"
#include "common/detached.h"
#include "common/navigator.h"
#include "common/result_map.h"
#include "common/toast.h"
#include "network/apis/bridge_api_service.h"
#include "ui/screens/login/code_field.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/peer_text.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"
#include "ui/widgets/root_bg.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QLabel* text(const QString& content, const QString& objectName, int designSize, int weight) {
    QLabel* label = textLabel(content, objectName, designSize, weight);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

LoginScreen::LoginScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loginScreen"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(ScreenUtils::px(30));
    column->addWidget(
        text(QStringLiteral("Sign up / Sign in"), QStringLiteral("loginTitle"), 56, 600));
    column->addWidget(
        text(QStringLiteral("Enter your referral code"), QStringLiteral("loginPrompt"), 28, 400));
    m_code = new CodeField;
    column->addWidget(m_code, 0, Qt::AlignHCenter);
    m_reason = text(QString(), QStringLiteral("invalidReason"), 22, 400);
    m_reason->setWordWrap(true);
    Theme::setRole(m_reason, "error");
    // Usable before any layout has run, because CodeField fixes its own size in its constructor.
    m_reason->setFixedWidth(m_code->width());
    // Hidden while it has nothing to say, in its place; an answer appears as an alert.
    Accessibility::makeAlert(m_reason);
    QSizePolicy policy = m_reason->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_reason->setSizePolicy(policy);
    m_reason->hide();
    column->addWidget(m_reason, 0, Qt::AlignHCenter);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new RootBg(content));

    connect(m_code, &CodeField::completed, this,
            [this](const QString& code) { startDetached(onCompleted(code)); });
}

void LoginScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the widget is shown again; the flag limits the work below to
    // the first.
    if (m_shown) return;
    m_shown = true;
    // Re-arms the daemon's error screen; ordered after a logout that is still running.
    CommonInfoHelper::instance().clearLoggedOut();
}

// The code is taken by value so that it stays valid across the wait. Nothing of this object may be
// touched after co_await until self is checked, as the screen can be deleted meanwhile.
QCoro::Task<> LoginScreen::onCompleted(QString code) {
    QPointer<LoginScreen> self(this);
    BridgeApiService bridge;
    const QVariantMap answer = co_await bridge.invitationStatus(code);
    if (!self || isFailure(answer)) co_return;
    const BridgeApiService::InvitationStatus invitation =
        BridgeApiService::readInvitationStatus(answer);
    // A problem is tested before validity and goes to a toast, leaving the reason under the field
    // unchanged.
    if (!invitation.problem.isEmpty()) {
        Toast::showErrorToast(invitation.problem);
        co_return;
    }
    if (invitation.isInvalid()) {
        m_invalidReason = invitation.message;
        redraw();
        co_return;
    }
    CommonInfoHelper& session = CommonInfoHelper::instance();
    // The session is written only once the answer has passed all checks, and before navigating, so
    // the next screen can read it. An unregistered code leaves operatorUuid as it was.
    session.invitationCode = code;
    if (invitation.isRegistered()) session.operatorUuid = invitation.operatorId;
    if (Navigator* navigator = navigatorKey.currentState())
        navigator->replaceAllNamed(Routes::initWallet, invitation.result);
}

void LoginScreen::redraw() {
    PeerText::show(m_reason, m_invalidReason);
    if (m_invalidReason.isEmpty())
        m_reason->hide();
    else
        Accessibility::showAlert(m_reason, m_reason->text().remove(QChar(0x200B)));
}
