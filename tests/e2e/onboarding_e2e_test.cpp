// A new operator from the first start to the home route, against the real devnet and the
// daemon the application installs and starts itself: create and register, restart and
// import the copied phrase, restart once more straight into OpenHome.
#include "await_task.h"
#include "integration_harness.h"
#include "scoped_env.h"
#include "screenshot.h"
#include "ui_fixture.h"

#include "common/common_info_helper.h"
#include "common/navigator.h"
#include "common/result_map.h"
#include "korrin/korrin.h"
#include "korrin_plugin.h"
#include "main/my_app.h"
#include "memory_item_store.h"
#include "memory_key_vault.h"
#include "network/apis/operator_api_service.h"
#include "network/http/http_util.h"
#include "platform/channel/plugin_registry.h"
#include "platform/process_runner.h"
#include "ui/screens/root/init_operator_screen.h"
#include "ui/screens/wallet/sub/create_wallet_widget.h"
#include "ui/screens/wallet/sub/import_wallet_widget.h"
#include "ui/ui_utils/toast_overlay.h"
#include "ui/widgets/route_stack.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

using namespace integration;

namespace {

const QString openingText = QStringLiteral("Open Operator....");
// Covers the whole scenario including most of the set-up, because the timer starts before the
// devnet does.
constexpr int watchdogMs = 240000;

// One vault and item store for the whole run: they stand for the desktop's keyring, which
// outlives the application.
std::shared_ptr<MemoryKeyVault>& keyVault() {
    static auto vault = std::make_shared<MemoryKeyVault>();
    return vault;
}

std::shared_ptr<MemoryItemStore>& itemStore() {
    static auto items = std::make_shared<MemoryItemStore>();
    return items;
}

// Every registration is given the same two objects, so what one start of the application encrypts
// can be decrypted by the next.
void registerMemoryKorrin(PluginRegistrar* registrar) {
    KorrinPlugin::registerWith(registrar, keyVault(), itemStore());
}

// Filled by captureLine and emptied in SetUp. restart() counts script ends in it, and the end of
// the test searches it for secrets.
QStringList& logLines() {
    static QStringList lines;
    return lines;
}

QtMessageHandler g_previousHandler = nullptr;

// Keeps the bare text of every line, without category or time, so that runScriptEnds() can match
// on how a line starts. Only warnings and worse are passed on, since debug output is switched on
// for nearly all categories.
void captureLine(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    logLines().append(text);
    if (type != QtDebugMsg && type != QtInfoMsg && g_previousHandler)
        g_previousHandler(type, context, text);
}

// The window's stack for every route but "Home", whose screen comes with the dashboard: that
// one is only recorded, with OpenHome's argument.
class HomeWatch : public Navigator {
public:
    explicit HomeWatch(RouteStack* stack) : m_stack(stack) {}

    void pushNamed(const QString& name, const QVariant& argument) override {
        if (m_stack) m_stack->pushNamed(name, argument);
    }
    void replaceAllNamed(const QString& name, const QVariant& argument) override {
        // The stack is left as it was, so Home appears in homeArguments but never in routeNames()
        // or visited.
        if (name == Routes::home)
            homeArguments.append(argument);
        else if (m_stack)
            m_stack->replaceAllNamed(name, argument);
    }
    void pop() override {
        if (m_stack) m_stack->pop();
    }

    QVariantList homeArguments;

private:
    // A QPointer, because the window owns the stack's lifetime and may go first; calls after that
    // do nothing.
    QPointer<RouteStack> m_stack;
};

// Runs the application against real processes, with two clocks: the scheduler's virtual time moves
// only when a helper advances it, while scripts, daemon and network take real time. A start goes
// through startApp, throughSetUp, if no session is stored toLogin and submitCode, then
// throughOpenHome; restart() ends it. HOME, the store and the memory vault last through all
// starts, the window and the session do not.
class OnboardingEndToEnd : public UiFixture {
protected:
    static inline const QString bridgeToken = QStringLiteral("e2e-bridge-token");

    void SetUp() override {
        UiFixture::SetUp();
        // Real child processes: the set-up scripts, the run script and the daemon.
        ProcessRunner::setInstance(nullptr);
        PluginRegistry::instance().registerPlugin(QStringLiteral("korrin"), &registerMemoryKorrin);
        logLines().clear();
        g_previousHandler = qInstallMessageHandler(captureLine);
        // Every category's lines, so a secret in any of them would be seen.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\nqt.*.debug=false"));

        ASSERT_TRUE(m_home.isValid());
        // Child processes inherit this folder as their HOME. Its path is also how homeProcesses()
        // recognises them, so it must be set before anything is launched.
        setEnv("HOME", home());
        operatorPort = freePort();
        ASSERT_NE(operatorPort, 0);
        setEnv("OMBRIX_OPERATOR_PORT", QString::number(operatorPort));
        setEnv("OMBRIX_BRIDGE_TOKEN", bridgeToken);
        setEnv("OMBRIX_HTTP_CONNECT_TIMEOUT_MS", QStringLiteral("3000"));
        setEnv("OMBRIX_HTTP_RECEIVE_TIMEOUT_MS", QStringLiteral("5000"));

        m_watchdog.setSingleShot(true);
        // Kills the processes instead of aborting, so that waits run out and TearDown still cleans
        // up. Being a QTimer it fires only while events are processed, which long loops in this
        // fixture must therefore do.
        m_watchdog.callOnTimeout([this] {
            ADD_FAILURE() << "watchdog: the scenario ran longer than " << watchdogMs << " ms";
            // The timer is already running while the devnet is being made, so the pointer can
            // still be null.
            if (devnet) killProcess(devnet->pid());
            for (qint64 pid : homeProcesses())
                killProcess(pid);
        });
        m_watchdog.start(watchdogMs);

        // Takes the same token as OMBRIX_BRIDGE_TOKEN above.
        devnet = std::make_unique<Devnet>(bridgeToken);
        ASSERT_TRUE(devnet->started()) << devnet->output().toStdString();
        pointServicesAt(m_env, devnet->baseUrl());
    }

    void TearDown() override {
        m_watchdog.stop();
        // Whatever ends from here on was ended by us.
        CommonInfoHelper::instance().isLoggedOut = true;
        // The window goes before its child processes are killed, so no screen is left to react to
        // their end.
        app.reset();
        settle();
        for (qint64 pid : homeProcesses())
            killProcess(pid);
        // The temporary HOME is deleted with the fixture, so nothing may still be running from it
        // or writing into it.
        EXPECT_TRUE(waitUntil([this] { return homeProcesses().isEmpty(); }, 5000));
        integration::settle(300);
        devnet.reset();

        m_env.restore();
        HttpUtil::resetForTests();
        // Put back before the base class tears down; lines logged from here on are not recorded.
        qInstallMessageHandler(g_previousHandler);
        QLoggingCategory::setFilterRules(QString());
        UiFixture::TearDown();
    }

    QString home() const { return m_home.path(); }
    QString installedFolder() const { return home() + QStringLiteral("/operator_for_mac"); }
    // The temporary path is unique to this run, so an operator started elsewhere on the machine is
    // not matched.
    QList<qint64> homeProcesses() const { return processesMatching({home()}); }
    CommonInfoHelper& session() { return CommonInfoHelper::instance(); }
    QString topRoute() const {
        const QStringList names = routes()->routeNames();
        // An empty stack gives an empty name, so callers can compare it with a route without a
        // check of their own.
        return names.isEmpty() ? QString() : names.last();
    }

    // A start of the application: fresh session state, the same store and plug-in backends.
    void startApp() {
        // Overwrites the singleton in place before the window exists. Without it, keys left in
        // memory would make a restart look as if the session had been restored from the store.
        session() = CommonInfoHelper();
        openApp();
        QApplication::setActiveWindow(app.get());
        // Takes the routes already on the stack, whose change signals came before the connection
        // below.
        visited = routes()->routeNames();
        // With the window as context the connection ends with it, so a later start does not record
        // twice.
        QObject::connect(routes(), &RouteStack::changed, app.get(), [this] {
            const QString name = topRoute();
            // The signal may come without a new top route; only a change of the top adds an entry.
            // Dialogs are routes too and are listed.
            if (!name.isEmpty() && (visited.isEmpty() || visited.last() != name)) visited << name;
        });
    }

    // Welcome (its delay on virtual time), then the real set-up scripts in real time.
    InitOperatorScreen* throughSetUp() {
        EXPECT_EQ(routes()->routeNames(), QStringList{Routes::welcome});
        QElapsedTimer clock;
        clock.start();
        // Each pass moves virtual time by 100 ms and lets real events run, with 15 s of real time
        // as the limit. It stops at the set-up route, so that screen's own delays wait for the
        // next helper that advances the clock.
        while (topRoute() != Routes::initOperator && clock.elapsed() < 15000) {
            scheduler.advance(100);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        // The screen can be destroyed during the wait if the application moves on, so the pointer
        // is guarded and the wait also ends when it becomes null.
        QPointer<InitOperatorScreen> screen = qobject_cast<InitOperatorScreen*>(top());
        if (!screen) {
            ADD_FAILURE() << "no set-up screen; routes: "
                          << routes()->routeNames().join(',').toStdString();
            return nullptr;
        }
        EXPECT_TRUE(waitUntil(
            [&] {
                return !screen ||
                       screen->installStage() != InitOperatorScreen::InstallStage::Installing;
            },
            60000))
            << "the set-up scripts did not finish";
        if (!screen) return nullptr;
        // Not fatal: the screen is returned even after a failed installation, with the test
        // already marked as failed. Callers see null only when the screen is missing.
        EXPECT_EQ(screen->installStage(), InitOperatorScreen::InstallStage::Installed)
            << "set-up failed; routes: " << routes()->routeNames().join(',').toStdString();
        return screen;
    }

    // From the set-up screen (nothing usable stored) on to the login route.
    void toLogin() {
        // Virtual time runs out the screen's delay; the wait after it gives real events up to 5 s.
        // The ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
        // stop the test as well.
        scheduler.advance(2000);
        ASSERT_TRUE(waitUntil([&] { return topRoute() == Routes::login; }, 5000))
            << routes()->routeNames().join(',').toStdString();
        settle();
    }

    void submitCode(const QString& code) {
        auto* input = find<QLineEdit>(QStringLiteral("codeInput"));
        ASSERT_TRUE(input);
        input->setFocus();
        QTest::keyClicks(input, code);
        // No button is pressed: the typed code and 300 ms of virtual time are enough to send the
        // query, whose answer then arrives in real time. Fresh and registered codes both lead to
        // this route; the caller checks which view it shows.
        scheduler.advance(300);
        ASSERT_TRUE(waitUntil([&] { return topRoute() == Routes::initWallet; }, 15000))
            << routes()->routeNames().join(',').toStdString();
        settle();
        EXPECT_EQ(overlay()->kind(), ToastOverlay::Kind::None) << "the query's loading stays";
    }

    // A dismissed toast fades out on virtual time; the picture waits for it.
    void screenshot(const QString& name) {
        // The clock is moved only in this state, as 200 ms more would also run any other delay
        // that is waiting.
        if (overlay()->kind() == ToastOverlay::Kind::None && overlay()->isVisible())
            scheduler.advance(200);
        shoot(name);
    }

    void click(QWidget* widget) {
        // Callers pass the result of find() directly, so a widget that is not there is reported
        // here instead of being clicked through null.
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton);
        settle();
    }

    // OpenHome has shown its loading toast: its two delays run on virtual time and, in
    // between, the run script brings the daemon up in real time. The recorded Home argument.
    std::optional<QVariant> throughOpenHome() {
        // Waits without advancing virtual time, so OpenHome stands still at its first delay and
        // the watch can be attached before Home is asked for.
        if (!waitUntil([&] { return overlay()->text() == openingText; }, 15000)) {
            ADD_FAILURE() << "OpenHome did not start; toast: " << overlay()->text().toStdString();
            return std::nullopt;
        }
        // Dialogs are closed by now; the watch takes the navigator's place.
        EXPECT_EQ(routes()->routeNames().size(), 1) << "a dialog is still open";
        watch = std::make_unique<HomeWatch>(routes());
        navigatorKey.attach(watch.get());
        // The first delay only. Advancing both at once could use up the time before the daemon is
        // up and the second delay has been scheduled.
        scheduler.advance(2000);
        EXPECT_TRUE(waitUntil([&] { return portAccepts(operatorPort); }, 30000))
            << "the run script did not bring the daemon up";
        // The second delay, run once the port accepts connections. What follows up to the Home
        // route takes real time again.
        scheduler.advance(5000);
        if (!waitUntil([&] { return !watch->homeArguments.isEmpty(); }, 20000)) {
            ADD_FAILURE() << "no Home route; routes: "
                          << routes()->routeNames().join(',').toStdString();
            return std::nullopt;
        }
        EXPECT_EQ(watch->homeArguments.size(), 1);
        return watch->homeArguments.first();
    }

    QString daemonLog() const {
        QFile file(installedFolder() + QStringLiteral("/.logs/virad-operator/operator.log"));
        // Read afresh on each call, so it can be polled. Before the daemon has made the file the
        // result is empty and counts as no hand-over.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The daemon on the port is the installed one and works with the session's keys: it says
    // so in its log (runs is how many hand-overs it has logged) and its statistics answer.
    void expectDaemonHoldsKeys(int runs) {
        EXPECT_FALSE(processesMatching({installedFolder(), daemonFileName()}).isEmpty())
            << "no daemon from the installed folder";
        const QString handedOver = QStringLiteral("operator keys set for ") + session().mainAddress;
        // The log lies under HOME and survives restarts, so the count goes 1, 2, 3 over the three
        // starts. Testing for equality lets a hand-over made twice fail too.
        EXPECT_TRUE(waitUntil([&] { return daemonLog().count(handedOver) == runs; }, 5000))
            << daemonLog().toStdString();
        const QVariantMap stats = awaitTask(OperatorApiService().getProcessingStats());
        EXPECT_FALSE(isFailure(stats)) << describe(stats);
        EXPECT_TRUE(stats.contains(QStringLiteral("accepting_tasks"))) << describe(stats);
    }

    int runScriptEnds() const {
        // The application logs this prefix, whose second part means "exit code", when the run
        // script ends. The text must match the log line exactly, or restart() waits in vain.
        const QString exitLine = QStringLiteral("runOperator") + QString::fromUtf8("退出码");
        int ends = 0;
        for (const QString& line : logLines())
            if (line.startsWith(exitLine)) ++ends;
        return ends;
    }

    // The application's process ends: the window goes. The daemon it started runs on, as after
    // a quit; it is ended here (found by this test's HOME in its command line) so the watcher
    // is done before the next window exists.
    void restart() {
        // Counted before anything is killed, so that the wait below needs a new exit line and is
        // not satisfied by one from an earlier start.
        const int ends = runScriptEnds();
        app.reset();
        settle();
        // Listed after the window is gone: finding the daemon here shows that it outlives the
        // application. The same list is then killed.
        const QList<qint64> pids = homeProcesses();
        EXPECT_TRUE(std::any_of(pids.begin(), pids.end(), [](qint64 pid) {
            return commandLine(pid).contains(daemonFileName());
        })) << "the daemon started by the application is not running";
        for (qint64 pid : pids)
            killProcess(pid);
        EXPECT_TRUE(waitUntil([&] { return homeProcesses().isEmpty(); }, 10000));
        // The run script's watcher must be done before the next window exists.
        EXPECT_TRUE(waitUntil([&] { return runScriptEnds() > ends; }, 10000));
        // A daemon still on the port would let the next throughOpenHome() pass its port check
        // without a new one having started.
        EXPECT_FALSE(portAccepts(operatorPort));
    }

    // Files under HOME (the installed daemon, its logs, keys and database) holding text.
    QStringList homeFilesContaining(const QByteArray& text) const {
        QStringList found;
        // Hidden is needed to enter folders such as .logs, where the daemon's log lies.
        QDirIterator it(home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // Compares raw bytes, so databases and other binary files are searched as well. A file
            // that cannot be opened counts as not holding the text.
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                found << file.fileName();
        }
        return found;
    }

    void setEnv(const char* name, const QString& value) { m_env.set(name, value); }

    quint16 operatorPort = 0;
    std::unique_ptr<Devnet> devnet;
    std::unique_ptr<HomeWatch> watch;
    QStringList visited;

private:
    QTemporaryDir m_home;
    ScopedEnv m_env;
    QTimer m_watchdog;
};

// The three blocks build on each other: the first records the phrase, address, operator id and
// keys, and the later ones compare a fresh session with them. Only the import in the second block
// stores a session, which is what the third relies on.
TEST_F(OnboardingEndToEnd, CreateRegisterRestartImportRestartIntoHome) {
    const QString code = devnet->invitation();
    ASSERT_EQ(code.size(), 6) << devnet->output().toStdString();
    QString phrase;
    QString mainAddress;
    QString operatorUuid;
    QStringList privateKeys;

    {
        SCOPED_TRACE("first start: create, copy, register, hand over");
        startApp();
        ASSERT_TRUE(throughSetUp());
        ASSERT_NO_FATAL_FAILURE(toLogin());
        EXPECT_EQ(visited, (QStringList{Routes::welcome, Routes::initOperator, Routes::login}));
        screenshot(QStringLiteral("e2e_login"));

        ASSERT_NO_FATAL_FAILURE(submitCode(code));
        ASSERT_TRUE(find<CreateWalletWidget>(QStringLiteral("createWalletWidget")))
            << "a fresh code leads to the create view";
        EXPECT_EQ(session().invitationCode, code);
        screenshot(QStringLiteral("e2e_create_view"));

        click(find<QCheckBox>(QStringLiteral("riskCheckBox")));
        click(find<QPushButton>(QStringLiteral("exportKeysButton")));
        ASSERT_EQ(routes()->routeNames(), (QStringList{Routes::initWallet, "mnemonicAlert"}));
        screenshot(QStringLiteral("e2e_phrase_dialog"));
        click(find<QLabel>(QStringLiteral("mnemonicCopy")));
        // Taken from the clipboard, as an operator would have it, and then compared with the
        // session's own copy.
        phrase = QGuiApplication::clipboard()->text();
        EXPECT_EQ(phrase.split(' ').size(), 12);
        EXPECT_EQ(phrase, session().mnemonic);
        mainAddress = session().mainAddress;
        // Copied now because the next startApp() clears the session, and the search for secrets at
        // the end needs them.
        privateKeys = {session().mainPrivateKey, session().depositPrivateKey,
                       session().withdrawPrivateKey};

        const std::optional<QVariant> homeArgument = throughOpenHome();
        ASSERT_TRUE(homeArgument);
        // True only after creating a wallet; the import and the stored session below both give
        // false.
        EXPECT_EQ(*homeArgument, QVariant(true));
        operatorUuid = session().operatorUuid;
        EXPECT_FALSE(operatorUuid.isEmpty()) << "registration gave no operator id";

        // Asks the bridge directly, so the registration is confirmed by something other than the
        // application's own state.
        const QJsonObject status =
            devnet->rpc(QStringLiteral("bridge_operatorInvitationStatus"), QJsonArray{code})
                .toObject();
        EXPECT_EQ(status.value("status").toString(), QStringLiteral("registered"));
        const QJsonObject addresses = status.value("addresses").toObject();
        EXPECT_EQ(addresses.value("auth_address").toString(), mainAddress);
        EXPECT_EQ(QString::number(addresses.value("operator_id").toInteger()), operatorUuid);
        ASSERT_NO_FATAL_FAILURE(expectDaemonHoldsKeys(1));
        // This is why the second start has to pass through login again.
        EXPECT_TRUE(store.values.isEmpty()) << "creating a wallet stores nothing";
    }

    {
        SCOPED_TRACE("second start: the same code is registered, the copied phrase imports");
        ASSERT_NO_FATAL_FAILURE(restart());
        startApp();
        ASSERT_TRUE(throughSetUp());
        ASSERT_NO_FATAL_FAILURE(toLogin());
        ASSERT_NO_FATAL_FAILURE(submitCode(code));
        ASSERT_TRUE(find<ImportWalletWidget>(QStringLiteral("importWalletWidget")));
        EXPECT_FALSE(find<QLabel>(QStringLiteral("importProblem")));
        // The session is new and the store is empty, so the id can only have come with the answer
        // to the code.
        EXPECT_EQ(session().operatorUuid, operatorUuid);
        screenshot(QStringLiteral("e2e_import_view"));

        click(find<QPushButton>(QStringLiteral("importMnemonicButton")));
        ASSERT_EQ(routes()->routeNames(), (QStringList{Routes::initWallet, "importMnemonicAlert"}));
        // What the first start copied is still there to paste.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), phrase);
        QWidget* grid = find<QWidget>(QStringLiteral("importGrid"));
        ASSERT_TRUE(grid);
        // The click gives the grid the focus that the paste on the next line needs.
        QTest::mouseClick(grid, Qt::LeftButton);
        QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
        settle();
        const QStringList words = phrase.split(' ');
        EXPECT_EQ(find<QLabel>(QStringLiteral("importCell1"))->text(), "1." + words.first());
        EXPECT_EQ(find<QLabel>(QStringLiteral("importCell12"))->text(), "12." + words.last());
        screenshot(QStringLiteral("e2e_import_dialog"));
        click(find<QPushButton>(QStringLiteral("importConfirm")));
        EXPECT_EQ(routes()->routeNames(), QStringList{Routes::initWallet});
        EXPECT_EQ(session().mainAddress, mainAddress);

        const std::optional<QVariant> homeArgument = throughOpenHome();
        ASSERT_TRUE(homeArgument);
        EXPECT_EQ(*homeArgument, QVariant(false));
        ASSERT_NO_FATAL_FAILURE(expectDaemonHoldsKeys(2));

        // Storing may finish after Home is reached, hence the wait. The other values are read
        // without one, so they must be in the store by the time the phrase is.
        ASSERT_TRUE(
            waitUntil([&] { return store.values.contains(CommonInfoHelper::mnemonicKey); }, 10000));
        EXPECT_EQ(store.values.value(CommonInfoHelper::operatorUuidKey), operatorUuid);
        EXPECT_EQ(store.values.value(CommonInfoHelper::invitationCodeKey), code);
        EXPECT_EQ(store.values.value(CommonInfoHelper::mainAddressKey), mainAddress);
        EXPECT_EQ(store.values.value(CommonInfoHelper::depositAddressKey),
                  session().depositAddress);
        EXPECT_EQ(store.values.value(CommonInfoHelper::withdrawAddressKey),
                  session().withdrawAddress);
        const QString stored = store.values.value(CommonInfoHelper::mnemonicKey);
        // Looks for the first two words side by side; a single short word could turn up in
        // encrypted text by chance.
        EXPECT_FALSE(stored.contains(words.first() + ' ' + words.at(1)))
            << "the phrase is stored encrypted";
        EXPECT_EQ(awaitTask(Korrin::decrypt(stored, session().keyTag())), phrase);
    }

    {
        SCOPED_TRACE("third start: the stored session goes straight through OpenHome");
        ASSERT_NO_FATAL_FAILURE(restart());
        startApp();
        ASSERT_TRUE(throughSetUp());
        // startApp() emptied the session, so the phrase can only have been read back from the
        // store and decrypted.
        EXPECT_EQ(session().mnemonic, phrase);
        EXPECT_EQ(session().operatorUuid, operatorUuid);
        screenshot(QStringLiteral("e2e_restart_opening"));

        const std::optional<QVariant> homeArgument = throughOpenHome();
        ASSERT_TRUE(homeArgument);
        EXPECT_EQ(*homeArgument, QVariant(false));
        EXPECT_EQ(visited, (QStringList{Routes::welcome, Routes::initOperator}))
            << "no login screen with a stored session";
        EXPECT_EQ(session().mainAddress, mainAddress);
        ASSERT_NO_FATAL_FAILURE(expectDaemonHoldsKeys(3));
    }

    // Proves that the capture works; with an empty list the search for secrets below would pass
    // without having looked at anything.
    EXPECT_TRUE(logLines().contains(QStringLiteral("Data encrypted successfully")))
        << "the log capture saw nothing";
    // Neither the application's lines (the daemon's output among them) nor any file under
    // HOME hold the phrase or a private key.
    EXPECT_FALSE(homeFilesContaining(mainAddress.toUtf8()).isEmpty()) << "the scan saw nothing";
    QStringList secrets = privateKeys;
    secrets.prepend(phrase);
    for (const QString& secret : secrets) {
        // Every line contains an empty string, so a key that was never recorded is reported here
        // and not as a leak in each line.
        ASSERT_FALSE(secret.isEmpty());
        for (const QString& line : logLines())
            EXPECT_FALSE(line.contains(secret)) << "a secret in a log line";
        EXPECT_EQ(homeFilesContaining(secret.toUtf8()), QStringList());
    }
}

} // namespace
