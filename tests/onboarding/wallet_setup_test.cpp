/*
 * Takes the wallet setup route through its two views: creating a wallet, whose phrase must be
 * copied before it is registered, and importing a phrase that must match the registered address.
 * The invitation's status chooses the view, and both successful paths start the operator and end
 * at Home, with true after creating and false after importing. The views write to the
 * CommonInfoHelper singleton, so tests set its fields after the window opens and compare the
 * bridge requests, the daemon requests and the store with it. Delays run on the fake scheduler,
 * while replies need waitUntil. recordHome() belongs after the dialog closes and before the delay
 * that leads to Home.
 */
#include "await_task.h"
#include "onboarding_fixture.h"
#include "screenshot.h"

#include "common/common_info_helper.h"
#include "korrin/korrin.h"
#include "main/my_app.h"
#include "network/http/network_access.h"
#include "server/wallet_server.h"
#include "ui/screens/alert/main/impoert_mnemonic_widget.h"
#include "ui/screens/alert/main/mnemonic_widget.h"
#include "ui/screens/alert/main/show_mnemonic_alert.h"
#include "ui/screens/wallet/init_wallet_screen.h"
#include "ui/screens/wallet/sub/create_wallet_widget.h"
#include "ui/screens/wallet/sub/import_wallet_widget.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/theme.h"
#include "ui/ui_utils/toast_overlay.h"
#include "ui/widgets/route_stack.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QJsonDocument>
#include <QLabel>
#include <QMimeData>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <qcoro/qcorotask.h>

namespace {

const QString registerMethod = QStringLiteral("bridge_operatorRegister");
const QString riskToast = QStringLiteral("Please agree to \"be aware of Risks\"");

class WalletSetupTest : public OnboardingFixture {
protected:
    CommonInfoHelper& session() { return CommonInfoHelper::instance(); }

    // Session fields are set after the window opens: its welcome screen loads the (empty) store.
    void openCreate() {
        // Status "valid" selects the create view, and opening it already generates the wallet in
        // the session.
        openRoute("initWallet", QVariantMap{{"status", "valid"}});
        session().invitationCode = "AB12CD";
        ASSERT_TRUE(find<CreateWalletWidget>("createWalletWidget"));
    }
    // The create view with a bridge that refuses the registration, its phrase copied.
    void copyPhraseOfARefusedRegistration() {
        // A well-formed reply whose status is not "success" is what counts as a refusal here. It
        // is set before the copy, because the copy sends the registration.
        answer(registerMethod,
               {{"jsonrpc", "2.0"}, {"id", 1}, {"result", QJsonObject{{"status", "exists"}}}});
        openCreate();
        click(find<QCheckBox>("riskCheckBox"));
        click(find<QPushButton>("exportKeysButton"));
        // Returns without waiting for the bridge's reply, so callers that depend on the refusal
        // have to wait for it themselves.
        click(find<QLabel>("mnemonicCopy"));
    }
    // The import view for an operator registered under the phrase's main address.
    void openImport(const QVariantMap& argument = {}) {
        QVariantMap invitation = argument;
        // An empty argument stands for the default invitation. A given one replaces it whole,
        // nothing is merged, so a test can leave out the addresses.
        if (invitation.isEmpty())
            invitation = {{"status", "registered"},
                          {"addresses", QVariantMap{{"operator_id", 42},
                                                    {"auth_address", mainAddressOf(phrase)}}}};
        openRoute("initWallet", invitation);
        session().invitationCode = "AB12CD";
        session().operatorUuid = "42";
        ASSERT_TRUE(find<ImportWalletWidget>("importWalletWidget"));
    }
    // Deriving an address writes the wallet into the shared session. The session is therefore
    // copied first and put back afterwards, so a test can ask for an address without changing what
    // it checks.
    static QString mainAddressOf(const QString& words) {
        CommonInfoHelper saved = CommonInfoHelper::instance();
        WalletServer::instance().addressWithMnemonic(words);
        const QString address = CommonInfoHelper::instance().mainAddress;
        CommonInfoHelper::instance() = saved;
        return address;
    }
    // The null check ends only this helper, so a missing widget fails the test without a crash and
    // the test carries on.
    void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton);
        settle();
    }
    ImpoertMnemonicWidget* openImportDialog() {
        click(find<QPushButton>("importMnemonicButton"));
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(routes()->routeNames(), (QStringList{"initWallet", "importMnemonicAlert"}));
        return find<ImpoertMnemonicWidget>("impoertMnemonicWidget");
    }
    // Clicks the grid first so that it has the focus when the key arrives. The text stays on the
    // clipboard afterwards.
    void paste(const QString& text, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QGuiApplication::clipboard()->setText(text);
        QWidget* grid = find<QWidget>("importGrid");
        QTest::mouseClick(grid, Qt::LeftButton);
        QTest::keyClick(grid, Qt::Key_V, modifiers);
    }
    // Cells are numbered from 1 and show their number even when empty: "1." before a paste,
    // "1.legal" after it. The dialog has to be open, since the labels are dereferenced unchecked.
    QStringList cellTexts() const {
        QStringList texts;
        for (int i = 1; i <= 12; ++i)
            texts << find<QLabel>(QStringLiteral("importCell%1").arg(i))->text();
        return texts;
    }
    // Looks for the whole phrase within a single captured line, debug lines included.
    bool logsContainPhrase(const QString& words) const {
        for (const QString& line : messages())
            if (line.contains(words)) return true;
        return false;
    }
};

TEST_F(WalletSetupTest, ValidStatusGeneratesOneWalletPerOpeningAndOthersNone) {
    openCreate();
    // Copied now, because the next opening overwrites the session's phrase.
    const QString first = session().mnemonic;
    EXPECT_EQ(first.split(' ').size(), 12);
    EXPECT_TRUE(session().mainAddress.startsWith("tb1p"));
    EXPECT_FALSE(session().mainPrivateKey.isEmpty());
    shoot("wallet_create_view");

    routes()->replaceAllNamed("initWallet", QVariantMap{{"status", "valid"}});
    settle();
    const QString second = session().mnemonic;
    EXPECT_NE(second, first) << "a new opening draws a new wallet";
    // The status alone selects the import view; the missing addresses do not matter for this
    // check.
    routes()->replaceAllNamed("initWallet", QVariantMap{{"status", "registered"}});
    settle();
    EXPECT_EQ(session().mnemonic, second) << "the import view generates nothing";
}

TEST_F(WalletSetupTest, ExportKeysWithoutTheAgreementOnlyShowsTheRiskToast) {
    openCreate();
    auto* exportKeys = find<QPushButton>("exportKeysButton");
    auto* risk = find<QCheckBox>("riskCheckBox");
    auto* widget = find<CreateWalletWidget>("createWalletWidget");
    EXPECT_EQ(find<QLabel>("riskText")->text(),
              "I have learned that this service is only available to non-US persons and "
              "entities. Also, I have confirmed that I am not part of the Prohibited Persons "
              "in the disclaimer statement.");
    // The button must stay enabled although it looks inactive, since a disabled one would swallow
    // the click that has to explain itself with the toast.
    EXPECT_EQ(Theme::role(exportKeys), "inactive") << "grey, yet clickable";

    // Zero ticks is the untouched box, and two ticks set and clear it again. Both must count as
    // not agreed.
    for (int ticks : {0, 2}) {
        for (int i = 0; i < ticks; ++i)
            click(risk);
        EXPECT_FALSE(widget->agreed());
        click(exportKeys);
        EXPECT_EQ(overlay()->kind(), ToastOverlay::Kind::Error) << ticks << " ticks";
        EXPECT_EQ(overlay()->text(), riskToast);
        EXPECT_EQ(routes()->routeNames(), QStringList{"initWallet"});
        scheduler.advance(3000);
    }
    // The box is clear after the two ticks above, so this one click on the text has to set it.
    click(find<QLabel>("riskText"));
    EXPECT_TRUE(widget->agreed()) << "the text ticks the box too";
    EXPECT_EQ(Theme::role(exportKeys), "primary");
}

TEST_F(WalletSetupTest, CopyingThePhraseRegistersOnceAndOpensHomeWithTrue) {
    // operator_id arrives as the number 77 and is expected in the session as the string "77".
    answer(registerMethod, {{"jsonrpc", "2.0"},
                            {"id", 1},
                            {"result", QJsonObject{{"status", "success"},
                                                   {"data", QJsonObject{{"operator_id", 77}}}}}});
    openCreate();
    click(find<QCheckBox>("riskCheckBox"));
    click(find<QPushButton>("exportKeysButton"));
    ASSERT_EQ(routes()->routeNames(), (QStringList{"initWallet", "mnemonicAlert"}));
    auto* dialog = find<MnemonicWidget>("mnemonicWidget");
    ASSERT_TRUE(dialog);
    // find() gives null for a widget that does not exist, so the check proves the close icon is
    // absent in create mode.
    EXPECT_FALSE(find<QLabel>("mnemonicClose")) << "create mode has no way out but the copy";
    const QStringList words = session().mnemonic.split(' ');
    EXPECT_EQ(find<QLabel>("mnemonicWord1")->text(), "1." + words[0]);
    EXPECT_EQ(find<QLabel>("mnemonicWord12")->text(), "12." + words[11]);
    EXPECT_EQ(find<QLabel>("mnemonicWarning")->text(), "Do not share this with anyone.");
    shoot("mnemonic_dialog_create");
    // The point (5, 5) lies in the corner of the dialog's route, outside its box.
    QTest::mouseClick(top(), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_EQ(routes()->routeNames().size(), 2) << "a click beside the box does not close it";
    EXPECT_TRUE(bridge.requests.isEmpty()) << "nothing registers before the copy";

    click(find<QLabel>("mnemonicCopy"));
    EXPECT_EQ(routes()->routeNames(), QStringList{"initWallet"});
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(copied->text(), session().mnemonic);
    // Plain text alone: a hint for clipboard managers would let them drop the only copy.
    EXPECT_EQ(copied->formats(), QStringList{"text/plain"});

    // The operator id is set from the bridge's reply, so its arrival marks the end of the
    // registration.
    ASSERT_TRUE(waitUntil([&] { return session().operatorUuid == "77"; }));
    const QList<QJsonObject> calls = bridgeCalls(registerMethod);
    ASSERT_EQ(calls.size(), 1);
    // The parameters are an array holding one object. Its addresses and public key must be those
    // of the wallet now in the session.
    const QJsonObject params = calls[0].value("params").toArray().at(0).toObject();
    EXPECT_EQ(params.value("invitation_code").toString(), "AB12CD");
    EXPECT_EQ(params.value("auth_address").toString(), session().mainAddress);
    EXPECT_EQ(params.value("pegin_address").toString(), session().depositAddress);
    EXPECT_EQ(params.value("pegout_address").toString(), session().withdrawAddress);
    EXPECT_EQ(params.value("public_key").toString(), session().mainPublicKey);

    EXPECT_EQ(overlay()->text(), "Open Operator....");
    // Swapped in before time moves on, so that opening Home is recorded and the dashboard is not
    // built. The dialog is already closed, as recordHome() demands.
    recordHome();
    // The daemon's run script has been started by 2000 ms. Another 5000 ms leads to Home, 7000 ms
    // in total, as in the import test.
    scheduler.advance(2000);
    EXPECT_TRUE(processes.callTexts().join('\n').contains("run.sh"));
    scheduler.advance(5000);
    ASSERT_TRUE(waitUntil([&] { return home.homeArgument.has_value(); }));
    EXPECT_EQ(*home.homeArgument, QVariant(true));
    EXPECT_EQ(daemon.count("/operator/set_encrypted_keys"), 1);
    // An imported session is written to the store, but a created one is not, which makes the
    // copied phrase the operator's way back in.
    EXPECT_TRUE(store.values.isEmpty()) << "creating a wallet stores nothing";
    EXPECT_FALSE(logsContainPhrase(session().mnemonic));
}

TEST_F(WalletSetupTest, RefusedRegistrationStaysOnTheCreateViewWithTheSameWallet) {
    copyPhraseOfARefusedRegistration();
    const QString mnemonic = session().mnemonic;
    // Waits for the request and for the loading toast to go, so the refusal has been handled
    // before anything is checked.
    ASSERT_TRUE(waitUntil([&] {
        return bridgeCalls(registerMethod).size() == 1 &&
               overlay()->kind() != ToastOverlay::Kind::Loading;
    }));
    settle();
    // Longer than the 7000 ms a successful setup takes to reach Home, so a wrongly started
    // operator would show up below.
    scheduler.advance(10000);
    EXPECT_EQ(routes()->routeNames(), QStringList{"initWallet"});
    EXPECT_EQ(session().operatorUuid, "");
    EXPECT_EQ(session().mnemonic, mnemonic);
    EXPECT_FALSE(processes.callTexts().join('\n').contains("run.sh")) << "no daemon start";
}

// Creating stores nothing: the copy is what the operator pastes at the next start, so it stays
// through time and the logout that follows.
TEST_F(WalletSetupTest, TheCopiedPhraseStaysOnTheClipboardThroughTimeAndLogout) {
    copyPhraseOfARefusedRegistration();
    const QString mnemonic = session().mnemonic;
    ASSERT_EQ(routes()->routeNames(), QStringList{"initWallet"}) << "the dialog closed";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), mnemonic);

    // 600'000 ms are the ten minutes named below, passed on the fake scheduler without real
    // waiting.
    scheduler.advance(600'000);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), mnemonic) << "after 10 minutes";

    // Runs the logout to its end before time advances, so the second ten minutes count from a
    // finished logout.
    awaitTask(session().logout());
    scheduler.advance(600'000);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), mnemonic) << "after the logout";
    // The clipboard outlives the test, so the phrase is removed from it.
    QGuiApplication::clipboard()->clear();
}

TEST_F(WalletSetupTest, ViewModeHasACloseIconAndCopyShowsTheSuccessToast) {
    openImport();
    // The import view generates no wallet, so the phrase to display is put into the session by
    // hand.
    session().mnemonic = phrase;
    // False selects view mode. The callback fails the test if closing the dialog calls it.
    ShowMnemonicAlert::showMnemonic(false,
                                    [](const QString&) { FAIL() << "view mode calls nothing"; });
    settle();
    ASSERT_TRUE(find<QLabel>("mnemonicClose"));
    shoot("mnemonic_dialog_view");
    click(find<QLabel>("mnemonicClose"));
    EXPECT_EQ(routes()->routeNames(), QStringList{"initWallet"});

    // Opened again without a callback, this time to leave through the copy, which in view mode
    // closes the dialog and confirms with a toast.
    ShowMnemonicAlert::showMnemonic(false);
    settle();
    click(find<QLabel>("mnemonicCopy"));
    EXPECT_EQ(routes()->routeNames(), QStringList{"initWallet"});
    EXPECT_EQ(overlay()->kind(), ToastOverlay::Kind::Success);
    EXPECT_EQ(overlay()->text(), "Successful replication");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), phrase);
}

TEST_F(WalletSetupTest, MatchingPhraseSavesTheSessionEncryptedAndOpensHomeWithFalse) {
    openImport();
    shoot("wallet_import_view");
    ImpoertMnemonicWidget* dialog = openImportDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(cellTexts().first(), "1.");
    paste(phrase);
    EXPECT_TRUE(find<QWidget>("importGrid")->hasFocus());
    // The dialog keeps the pasted text itself, while the cells show it split into numbered words.
    EXPECT_EQ(dialog->phrase(), phrase);
    EXPECT_EQ(cellTexts().first(), "1.legal");
    EXPECT_EQ(cellTexts().last(), "12.yellow");
    shoot("import_dialog");

    click(find<QPushButton>("importConfirm"));
    EXPECT_EQ(routes()->routeNames(), QStringList{"initWallet"});
    EXPECT_EQ(overlay()->text(), "Open Operator....");
    // Follows the confirmation at once, before the scheduler can reach Home.
    recordHome();
    // The save finishes after the click has returned, so the other keys are read only once the
    // phrase's key is in the store.
    ASSERT_TRUE(waitUntil([&] { return store.values.contains(CommonInfoHelper::mnemonicKey); }));
    EXPECT_EQ(store.values.value(CommonInfoHelper::mainAddressKey), mainAddressOf(phrase));
    EXPECT_EQ(store.values.value(CommonInfoHelper::depositAddressKey), session().depositAddress);
    EXPECT_EQ(store.values.value(CommonInfoHelper::withdrawAddressKey), session().withdrawAddress);
    EXPECT_EQ(store.values.value(CommonInfoHelper::invitationCodeKey), "AB12CD");
    EXPECT_EQ(store.values.value(CommonInfoHelper::operatorUuidKey), "42");
    // The stored text must not contain even the first word, and decrypting it under the session's
    // key tag must give the phrase back exactly.
    const QString stored = store.values.value(CommonInfoHelper::mnemonicKey);
    EXPECT_FALSE(stored.contains("legal")) << "the phrase is stored encrypted";
    EXPECT_EQ(QCoro::waitFor(Korrin::decrypt(stored, session().keyTag())), phrase);

    // The same 7000 ms as after creating a wallet; Home gets false here because the wallet was
    // imported.
    scheduler.advance(7000);
    ASSERT_TRUE(waitUntil([&] { return home.homeArgument.has_value(); }));
    EXPECT_EQ(*home.homeArgument, QVariant(false));
    EXPECT_FALSE(logsContainPhrase(phrase));
}

TEST_F(WalletSetupTest, PhraseWithATrailingNewlineIsTakenButEndsInTheMismatchToast) {
    openImport();
    ImpoertMnemonicWidget* dialog = openImportDialog();
    // The newline does not add a word, so the count of twelve lets the text through. It does
    // become part of the text the address is derived from, which then differs from the registered
    // one.
    paste(phrase + "\n");
    EXPECT_EQ(dialog->phrase(), phrase + "\n") << "kept exactly as pasted";
    EXPECT_EQ(dialog->words().size(), 12);
    click(find<QPushButton>("importConfirm"));

    EXPECT_EQ(overlay()->kind(), ToastOverlay::Kind::Error);
    EXPECT_EQ(overlay()->text(),
              "The address is different from the registration address of the invitation code");
    EXPECT_EQ(routes()->routeNames(), QStringList{"initWallet"});
    // After the mismatch the session must not hold the registered address.
    EXPECT_NE(session().mainAddress, mainAddressOf(phrase));
    // Goes past the 7000 ms of a successful start, so the empty store and the untouched daemon are
    // not just a matter of timing.
    scheduler.advance(10000);
    settle();
    EXPECT_TRUE(store.values.isEmpty());
    EXPECT_TRUE(daemon.requests.isEmpty());

    // The user may import again, now with the right text.
    openImportDialog();
    EXPECT_EQ(cellTexts().first(), "1.") << "a reopened dialog starts empty";
    paste(phrase);
    click(find<QPushButton>("importConfirm"));
    EXPECT_EQ(session().mainAddress, mainAddressOf(phrase));
    EXPECT_EQ(overlay()->text(), "Open Operator....");
}

TEST_F(WalletSetupTest, RejectedPasteLeavesNothingToConfirm) {
    openImport();
    openImportDialog();
    QString doubleSpaced = phrase;
    // "wave " occurs once in the phrase. Doubling its space adds one empty part when the text is
    // split, which makes 12 + 1 = 13.
    doubleSpaced.replace("wave ", "wave  ");
    paste(doubleSpaced);
    EXPECT_EQ(cellTexts().first(), "1.") << "13 parts are ignored";
    // Confirming with nothing pasted closes the dialog quietly: no toast, no phrase in the session
    // and nothing stored.
    click(find<QPushButton>("importConfirm"));
    EXPECT_EQ(routes()->routeNames(), QStringList{"initWallet"});
    EXPECT_EQ(overlay()->kind(), ToastOverlay::Kind::None);
    EXPECT_EQ(session().mnemonic, "");
    EXPECT_TRUE(store.values.isEmpty());
}

TEST_F(WalletSetupTest, OnlyVWithControlOrMetaReadsTheClipboard) {
    openImport();
    ImpoertMnemonicWidget* dialog = openImportDialog();
    QWidget* grid = find<QWidget>("importGrid");
    // A key press, or a bare release, and whether it should read the clipboard. The cases share
    // one dialog, so a case that does not read must leave the phrase of the last one that did.
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool releaseOnly;
        bool reads;
    };
    const Case cases[] = {
        {"ctrl-v", Qt::Key_V, Qt::ControlModifier, false, true},
        {"meta-v", Qt::Key_V, Qt::MetaModifier, false, true},
        {"ctrl-shift-v", Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, false, true},
        {"v", Qt::Key_V, Qt::NoModifier, false, false},
        {"shift-v", Qt::Key_V, Qt::ShiftModifier, false, false},
        {"alt-v", Qt::Key_V, Qt::AltModifier, false, false},
        {"ctrl-c", Qt::Key_C, Qt::ControlModifier, false, false},
        {"ctrl-v release", Qt::Key_V, Qt::ControlModifier, true, false},
    };
    // Gives the grid the focus once for all cases, which send their keys straight to it.
    QTest::mouseClick(grid, Qt::LeftButton);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Twelve words of this case alone, so a read shows whichever key made it.
        const QString text =
            QStringLiteral("%1 b c d e f g h i j k l").arg(QString(c.name).replace(' ', '-'));
        QGuiApplication::clipboard()->setText(text);
        const QString before = dialog->phrase();
        if (c.releaseOnly)
            QTest::keyRelease(grid, c.key, c.modifiers);
        else
            QTest::keyClick(grid, c.key, c.modifiers);
        // The phrase is compared with the value from before the key, so a refused key may neither
        // read the clipboard nor clear the dialog.
        EXPECT_EQ(dialog->phrase(), c.reads ? text : before);
    }
    QGuiApplication::clipboard()->setText(phrase);

    // Content that is not text changes nothing already pasted.
    QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
    // The clipboard takes ownership of this object, so the test does not delete it.
    auto* image = new QMimeData;
    image->setData("image/png", QByteArray(16, '\x01'));
    QGuiApplication::clipboard()->setMimeData(image);
    QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(dialog->phrase(), phrase);
    // The fixture's captured lines are searched for this exact line, not for a part of one.
    EXPECT_TRUE(messages().contains("Clipboard is empty or contains non-text data."));
}

TEST_F(WalletSetupTest, InvitationWithoutARegisteredAddressSaysSoInsteadOfImporting) {
    // Three ways to lack a registered address: no addresses at all, addresses without
    // auth_address, and addresses that are a string instead of a map.
    const QVariantMap invitations[] = {
        {{"status", "pending"}},
        {{"status", "registered"}, {"addresses", QVariantMap{{"operator_id", 42}}}},
        {{"status", "registered"}, {"addresses", "tb1p"}},
    };
    for (const QVariantMap& invitation : invitations) {
        SCOPED_TRACE(invitation.value("addresses").toString().toStdString());
        openImport(invitation);
        auto* problem = find<QLabel>("importProblem");
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->text(), ImportWalletWidget::noAddressText);
        click(find<QPushButton>("importMnemonicButton"));
        EXPECT_EQ(routes()->routeNames(), QStringList{"initWallet"}) << "no dialog opens";
        EXPECT_EQ(overlay()->kind(), ToastOverlay::Kind::Error);
        EXPECT_EQ(overlay()->text(), ImportWalletWidget::noAddressText);
        // Calls the check directly, past the button that refuses to open the dialog, to show that
        // it also leaves the session without a phrase.
        find<ImportWalletWidget>("importWalletWidget")->importCheck(phrase);
        EXPECT_EQ(session().mnemonic, "");
        // Drops this window so that the next invitation starts from a new one.
        app.reset();
        settle();
    }
}

TEST_F(WalletSetupTest, RepeatedClicksOnTheSetUpOpenersMakeOneRequestAndOneDialog) {
    answer(registerMethod,
           {{"jsonrpc", "2.0"}, {"id", 1}, {"result", QJsonObject{{"status", "exists"}}}});
    // The store logs its writes, so counting those of the main address key counts the saves.
    const QString mainKeyWrite = "write:" + CommonInfoHelper::mainAddressKey;
    // One button under repeated clicks: how to get to it, which count may move, by how much, and
    // the routes that must remain.
    struct Row {
        const char* what;
        std::function<void()> arrange;
        const char* opener;
        std::function<int()> sent; // what the clicks may lead to: registrations, saves
        int requests;
        QStringList stack;
    };
    // Both counters run over the whole test and are not reset between rounds, so a round is judged
    // by its difference and not by the total.
    const auto registrations = [&] { return int(bridgeCalls(registerMethod).size()); };
    const auto saves = [&] { return int(store.log.count(mainKeyWrite)); };
    const auto agreed = [&] {
        openCreate();
        click(find<QCheckBox>("riskCheckBox"));
    };
    // Buttons that only open a dialog expect 0 requests and one dialog on the stack. Those that
    // finish a step expect exactly one request and the dialog gone.
    const Row rows[] = {
        {"Export Keys",
         agreed,
         "exportKeysButton",
         registrations,
         0,
         {"initWallet", "mnemonicAlert"}},
        {"copy of the new phrase",
         [&] {
             agreed();
             click(find<QPushButton>("exportKeysButton"));
         },
         "mnemonicCopy",
         registrations,
         1,
         {"initWallet"}},
        {"Import Mnemonic",
         [&] { openImport(); },
         "importMnemonicButton",
         saves,
         0,
         {"initWallet", "importMnemonicAlert"}},
        {"Confirm of the import",
         [&] {
             openImport();
             openImportDialog();
             paste(phrase);
         },
         "importConfirm",
         saves,
         1,
         {"initWallet"}},
    };
    for (const Row& row : rows) {
        // 2 and 3 clicks on the opener itself; 0: a pointer's double click 150 ms apart, whose
        // second click lands on whatever the first brought where the opener was.
        for (const int clicks : {2, 3, 0}) {
            SCOPED_TRACE(std::string(row.what) + ", " + std::to_string(clicks) + " clicks");
            row.arrange();
            // Read after arrange(), so whatever the preparation sent is not blamed on the clicks.
            const int before = row.sent();
            QWidget* opener = find<QWidget>(row.opener);
            // Waits until the expected request has gone out. Rows that expect none return at once,
            // since waiting for them would only run into the time limit. A wait that fails is not
            // checked here, because the count below catches it.
            const auto letIn = [&] {
                if (row.requests > 0) waitUntil([&] { return row.sent() > before; });
            };
            if (clicks > 0) {
                clickRepeatedly(opener, clicks);
                letIn();
            } else {
                // The position is worked out in window coordinates before the first click, because
                // the opener may be gone by the second.
                pointerDoubleClick(opener->mapTo(app.get(), opener->rect().center()), 150, letIn);
            }
            // Counted once all the clicks started has ended: no request of the application
            // under way, and what their answers queued delivered.
            ASSERT_TRUE(waitUntil([] {
                settle();
                // Replies are children of the network manager, so this finds the application's
                // requests without the views handing them out. With no replies at all, none_of is
                // true and the wait ends.
                const auto replies = NetworkAccess::manager().findChildren<QNetworkReply*>();
                return std::none_of(replies.begin(), replies.end(),
                                    [](const QNetworkReply* r) { return r->isRunning(); });
            }));
            settle();
            // A repeated request raises the difference to 2 and a lost one leaves it at 0, so both
            // fail where 1 is expected.
            EXPECT_EQ(row.sent() - before, row.requests);
            EXPECT_EQ(routes()->routeNames(), row.stack);
            // Each round ends with its window dropped, so an open dialog does not carry over into
            // the next of the twelve rounds.
            app.reset();
            settle();
        }
    }
}

TEST_F(WalletSetupTest, TheCreateViewStartsAtTheBoxExportKeysNeedsAndNamesItShortly) {
    openApp();
    QApplication::setActiveWindow(app.get());
    // The keys in this test go to the window rather than to a widget, so the focus decides who
    // receives them. Shift alone types nothing and triggers no control.
    QTest::keyClick(app->windowHandle(), Qt::Key_Shift); // a keyboard user arrives
    routes()->replaceAllNamed("initWallet", QVariantMap{{"status", "valid"}});
    settle();
    auto* risk = find<QCheckBox>("riskCheckBox");
    auto* exportKeys = find<QPushButton>("exportKeysButton");
    EXPECT_EQ(QApplication::focusWidget(), risk) << "the route's first control has the focus";
    // One Tab leads from the box to the button and a second wraps back to the box, which shows
    // that the view holds just these two tab stops.
    QTest::keyClick(app->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), exportKeys) << "the box comes before the button";
    QTest::keyClick(app->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), risk) << "and nothing else takes a turn";

    // The short name is what a screen reader announces first, and the long statement follows as
    // the description. The visible label is kept out of the accessibility tree because it would
    // repeat that statement.
    EXPECT_EQ(Accessibility::name(risk), "Risk agreement");
    EXPECT_TRUE(Accessibility::description(risk).startsWith("I have learned that this service"));
    EXPECT_FALSE(Accessibility::inTree(find<QLabel>("riskText"))) << "the statement is read once";
}

} // namespace
