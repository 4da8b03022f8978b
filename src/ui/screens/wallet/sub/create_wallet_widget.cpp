/*
 * Leads a new user from the risk agreement through the phrase dialog to registration and the
 * opening of the daemon. Ticking the box sets m_agreed and redraw() recolours the button;
 * exportKeys() then opens the dialog, whose callback starts register_(). One activation guard
 * spans the whole chain, its hold passing from the click to the dialog and on to the coroutine.
 * The bridge's answer goes into the shared session before the daemon is opened.
 */
#include "ui/screens/wallet/sub/create_wallet_widget.h"

#include "common/common_info_helper.h"
#include "common/detached.h"
#include "common/open_home.h"
#include "common/result_map.h"
#include "common/toast.h"
#include "network/apis/bridge_api_service.h"
#include "ui/screens/alert/main/show_mnemonic_alert.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/clickable.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

CreateWalletWidget::CreateWalletWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("createWalletWidget"));
    setFixedWidth(ScreenUtils::px(820));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(ScreenUtils::px(24));
    column->addWidget(
        textLabel(QStringLiteral("Welcome"), QStringLiteral("createWelcome"), 56, 600));
    column->addWidget(textLabel(QStringLiteral("Generating wallet address"),
                                QStringLiteral("createSubtitle"), 28, 400));

    const QStringList wallets{QStringLiteral("Main wallet"), QStringLiteral("Deposit wallet"),
                              QStringLiteral("Withdraw wallet")};
    // These rows are fixed text with the same icon; they don't follow the state of the wallet's
    // generation.
    for (const QString& wallet : wallets) {
        auto* row = new QHBoxLayout;
        row->setSpacing(ScreenUtils::px(16));
        row->addWidget(ImageUtil::sizeImage(QStringLiteral("status_icon"),
                                            {ScreenUtils::du(36), ScreenUtils::du(36)}));
        row->addWidget(textLabel(wallet, QString(), 26, 400), 1);
        column->addLayout(row);
    }

    // The box is made before the button it unlocks, so Tab reaches it first though it sits
    // below: the focus chain follows the order widgets join the window.
    m_risk = new QCheckBox(this);
    m_risk->setObjectName(QStringLiteral("riskCheckBox"));
    m_risk->setCursor(Qt::PointingHandCursor);
    QLabel* riskText = textLabel(
        QStringLiteral("I have learned that this service is only available to non-US persons "
                       "and entities. Also, I have confirmed that I am not part of the "
                       "Prohibited Persons in the disclaimer statement."),
        QStringLiteral("riskText"), 20, 400);
    riskText->setParent(this);
    riskText->setWordWrap(true);
    // The click goes through the box itself, so toggled fires and m_agreed follows just as when
    // the box is clicked directly.
    Clickable::attach(riskText, [this] { m_risk->click(); });
    // For the keyboard and a screen reader the box itself carries the statement, once: a short
    // name, the statement as its description, and the text beside it no second element.
    Accessibility::setName(m_risk, QStringLiteral("Risk agreement"));
    Accessibility::setDescription(m_risk, riskText->text());
    // Set after Clickable::attach, so that this focus policy has the last word and Tab stops at
    // the box only.
    riskText->setFocusPolicy(Qt::NoFocus);
    Accessibility::makeDecorative(riskText);

    m_export = new PillButton(QStringLiteral("Export Keys"), PillButton::Tone::Inactive,
                              PillButton::Shape::Page);
    m_export->setObjectName(QStringLiteral("exportKeysButton"));
    column->addSpacing(ScreenUtils::px(10));
    column->addWidget(m_export);

    auto* agreement = new QHBoxLayout;
    agreement->setSpacing(ScreenUtils::px(12));
    agreement->addWidget(m_risk, 0, Qt::AlignTop);
    agreement->addWidget(riskText, 1);
    column->addLayout(agreement);

    connect(m_risk, &QCheckBox::toggled, this, [this](bool checked) {
        m_agreed = checked;
        redraw();
    });
    connect(m_export, &QPushButton::clicked, this, [this] { exportKeys(); });
    redraw();
}

void CreateWalletWidget::redraw() {
    // m_agreed decides what is shown. When the toggled handler calls this, the box already has
    // that value, and setChecked with an unchanged value emits no signal, so the two don't call
    // each other endlessly.
    m_risk->setChecked(m_agreed);
    // Grey until the agreement is ticked, yet clickable: the click then explains what is missing.
    m_export->setTone(m_agreed ? PillButton::Tone::Primary : PillButton::Tone::Inactive);
}

void CreateWalletWidget::exportKeys() {
    if (!m_agreed) {
        Toast::showErrorToast(QStringLiteral("Please agree to \"be aware of Risks\""));
        return;
    }
    // The hold is empty while an earlier export is still under way, so a repeated click opens no
    // second dialog.
    const ActivationGuard::Hold hold = m_exportGuard.begin();
    if (!hold) return;
    QPointer<CreateWalletWidget> self(this);
    // The guard stays taken while the dialog is open. The callback extends it for the
    // registration, so closing the dialog before the bridge has answered doesn't free the button.
    hold.untilClosed(ShowMnemonicAlert::showMnemonic(true, [self](const QString&) {
        if (self) startDetached(self->register_(self->m_exportGuard.extend()));
    }));
}

// The hold is unnamed because nothing reads it. Being passed by value, it lives in the coroutine's
// frame and is let go when the coroutine ends, whichever co_return is taken.
QCoro::Task<> CreateWalletWidget::register_(ActivationGuard::Hold) {
    QPointer<CreateWalletWidget> self(this);
    CommonInfoHelper& session = CommonInfoHelper::instance();
    BridgeApiService bridge;
    const QVariantMap answer = co_await bridge.register_(session.invitationCode);
    // Both a closed widget and a failed call end the registration here, leaving the session's
    // operator id as it was.
    if (!self || isFailure(answer)) co_return;
    const QVariantMap result = answer.value(QString("result")).toMap();
    // An answer with result {status: "success", data: {operator_id: "op7"}} stores "op7". A
    // missing result or status reads as an empty string, which differs from "success" and stops
    // here.
    if (result.value(QString("status")).toString() != QLatin1String("success")) co_return;
    session.operatorUuid =
        result.value(QString("data")).toMap().value(QString("operator_id")).toString();
    // Called after the id is stored, so the session already holds it when the opening begins. The
    // result callback does nothing, as this widget has no state that depends on it.
    OpenHome::openHome([](bool) {}, true);
}
