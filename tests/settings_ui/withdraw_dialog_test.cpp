// The withdraw dialog: the balance from the explorer, the 100-character address field, and
// the request sent as typed.
#include "settings_fixture.h"

#include "ui/screens/alert/quit/show_withdraw_alert.h"
#include "ui/screens/alert/quit/show_withdraw_widget.h"
#include "ui/ui_utils/text_field.h"
#include "ui/ui_utils/toast_overlay.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

namespace {

const QString withdrawRoute = QStringLiteral("withdrawAlert");

// Each test starts on the home route with no toast showing, opens the dialog through open(), and
// finds its parts by object name. Replies come from the in-process peers over loopback, so a
// result has to be waited for before it is checked.
class WithdrawDialog : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        openHome();
        // The arrival's pause (and its overlay) out of the way: the overlay takes the keys.
        scheduler.advance(2000);
        ASSERT_TRUE(waitUntil([&] { return daemonCalls(QStringLiteral("pause")) == 1; }));
        ASSERT_TRUE(waitUntil([&] { return overlay()->kind() == ToastOverlay::Kind::None; }));
        scheduler.advance(200);
    }

    ShowWithdrawWidget* open() {
        ShowWithdrawAlert::showWithdrawAlert();
        return find<ShowWithdrawWidget>(QStringLiteral("withdrawWidget"));
    }
    CustomTextField* field() const {
        return find<CustomTextField>(QStringLiteral("withdrawAddress"));
    }
    // The "receiver_address" of every collect_utxos request, in order.
    QStringList receivers() const {
        // A body without a string under that key is listed as "<missing>", which keeps an absent
        // address distinct from one sent empty.
        QStringList sent;
        for (const StubHttpServer::Request& r : peers.requests)
            if (r.path == QStringLiteral("/operator/collect_utxos"))
                sent << QJsonDocument::fromJson(r.body)
                            .object()
                            .value(QStringLiteral("receiver_address"))
                            .toString(QStringLiteral("<missing>"));
        return sent;
    }
};

TEST_F(WithdrawDialog, BalanceReadsZeroUntilTheExplorerAnswers) {
    ShowWithdrawWidget* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(textOf(QStringLiteral("withdrawAmount")), QStringLiteral("0 BTC"));
    EXPECT_EQ(field()->placeholderText(), QStringLiteral("Enter BTC address"));
    ASSERT_TRUE(waitUntil([&] { return dialog->balance().toDouble() > 0; }));
    // The three session addresses hold 150000000, 0 and 50000 satoshis: 150050000 together, or
    // 1.5005 BTC.
    EXPECT_EQ(textOf(QStringLiteral("withdrawAmount")), QStringLiteral("1.5005 BTC"));

    // The explorer refuses one address: the dialog keeps its 0.
    closeTopRoute();
    settle();
    // This reply gives the balance as a bare number, where explorerBalance sends it as a quoted
    // string. The other two addresses still answer as before, so the 0 expected below also shows
    // that no partial sum is displayed.
    peers.on(QStringLiteral("/api/v2/address/tb1pdeposit"),
             [](const QByteArray&) { return QByteArray(R"({"balance":12})"); });
    dialog = open();
    // The label reads 0 both before and after the replies, so there is no change to wait for; a
    // fixed stretch of real time lets them arrive instead.
    drain();
    EXPECT_EQ(textOf(QStringLiteral("withdrawAmount")), QStringLiteral("0 BTC"));
}

TEST_F(WithdrawDialog, AddressKeepsItsFirstHundredCharacters) {
    // 150 characters, with the letter changing exactly at the limit: a single b in the result
    // would mean the cut came too late.
    const QString typed = QString(100, QLatin1Char('a')) + QString(50, QLatin1Char('b'));
    ShowWithdrawWidget* dialog = open();
    field()->setFocus();
    QTest::keyClicks(field(), typed);
    EXPECT_EQ(dialog->address(), typed.left(100));

    // Starting again from an empty field makes the paste itself exceed the limit in one step,
    // unlike typing, which reaches it key by key.
    field()->clear();
    QApplication::clipboard()->setText(typed);
    field()->paste();
    EXPECT_EQ(dialog->address(), typed.left(100));
    EXPECT_EQ(field()->text(), typed.left(100));
    // A full field takes nothing more.
    QApplication::clipboard()->setText(QStringLiteral("cccccccccc"));
    field()->paste();
    EXPECT_EQ(dialog->address(), typed.left(100));
}

TEST_F(WithdrawDialog, SendsTheAddressAsTypedAndClosesOnlyOnSuccess) {
    // daemonBody is needed here because daemonData wraps its argument in a body whose status is
    // true.
    daemonBody(QStringLiteral("collect_utxos"),
               R"({"status":false,"message":"invalid receiver address","code":-32602})");
    ShowWithdrawWidget* dialog = open();
    drain();
    click(find<QPushButton>(QStringLiteral("withdrawConfirm")));
    ASSERT_TRUE(waitUntil([&] { return overlay()->kind() == ToastOverlay::Kind::Error; }));
    // The list holds one empty string, so this checks both that a single request went out and that
    // it carried the key with an empty value.
    EXPECT_EQ(receivers(), QStringList{QString()}) << "an empty field is sent empty";
    EXPECT_EQ(topRoute(), withdrawRoute);
    EXPECT_EQ(overlay()->text(), QStringLiteral("invalid receiver address - code (-32602)"));

    // The toast takes the keys while it shows.
    scheduler.advance(3000 + 200);
    ASSERT_FALSE(overlay()->isVisible());
    // The blanks at both ends would disappear if the address were trimmed anywhere between the
    // field and the request.
    const QString address = QStringLiteral(" tb1qreceiver ");
    field()->setFocus();
    QTest::keyClicks(field(), address);
    picture(QStringLiteral("withdraw_dialog"));
    click(find<QPushButton>(QStringLiteral("withdrawConfirm")));
    // The second entry shows only that the request reached the stub. Draining afterwards gives the
    // refusal time to come back, so the checks below see the dialog after it has handled the
    // reply.
    ASSERT_TRUE(waitUntil([&] { return receivers().size() == 2; }));
    drain();
    EXPECT_EQ(receivers().last(), address);
    // This one is an assertion because the lines after it use the dialog and its field, which may
    // be gone if the route has closed.
    ASSERT_EQ(topRoute(), withdrawRoute) << "a refused address stays for another try";
    EXPECT_EQ(dialog->address(), address);
    EXPECT_EQ(field()->text(), address);

    // The same text is sent a third time, now with an accepting answer, so only the reply differs
    // from the attempt that left the dialog open.
    daemonData(QStringLiteral("collect_utxos"), R"({"txid":"ab","amount":150050000})");
    click(find<QPushButton>(QStringLiteral("withdrawConfirm")));
    ASSERT_TRUE(waitForTop(Routes::home));
    EXPECT_EQ(receivers().size(), 3);
}

} // namespace
