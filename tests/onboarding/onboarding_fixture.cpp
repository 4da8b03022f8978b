/*
 * Builds the surroundings of an onboarding test and takes them down again. SetUp swaps in the
 * in-memory plug-in, captures log lines, points the environment variables at the two stub servers
 * and scripts the processes. Tests then open a route, register bridge answers and read back the
 * recorded requests. Message handler, logging rules and environment are process-wide, so TearDown
 * has to restore them for the next test.
 */
#include "onboarding_fixture.h"
#include "wait_until.h"

#include "common/common_info_helper.h"
#include "korrin_plugin.h"
#include "main/my_app.h"
#include "memory_item_store.h"
#include "memory_key_vault.h"
#include "network/http/http_util.h"
#include "platform/channel/plugin_registry.h"
#include "ui/widgets/route_stack.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTest>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace {

// Each call creates a fresh vault and item store, so keys made under one registration are not
// found under another.
void registerMemoryKorrin(PluginRegistrar* registrar) {
    KorrinPlugin::registerWith(registrar, std::make_shared<MemoryKeyVault>(),
                               std::make_shared<MemoryItemStore>());
}

// The daemon's RSA public key: made once per run.
QString rsaPublicPem() {
    // The static local runs the lambda once, which spares later tests the slow 2048-bit key
    // generation. The private half is freed, so what is encrypted for this daemon cannot be
    // decrypted in a test.
    static const QString pem = [] {
        EVP_PKEY* key = EVP_RSA_gen(2048);
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        // Copies the text, since data points into memory that BIO_free releases.
        const QString text = QString::fromLatin1(data, size);
        BIO_free(bio);
        EVP_PKEY_free(key);
        return text;
    }();
    return pem;
}

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Kept at file scope because a Qt message handler is a plain function and cannot carry state.
QtMessageHandler g_previousHandler = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    OnboardingFixture::messages().append(text);
    // Debug lines are only kept for the check; warnings still reach the console.
    if (type != QtDebugMsg && type != QtInfoMsg && g_previousHandler)
        g_previousHandler(type, context, text);
}

} // namespace

const QString OnboardingFixture::phrase =
    QStringLiteral("legal winner thank year wave sausage worth useful legal winner thank yellow");

void HomeRecorder::pushNamed(const QString& name, const QVariant& argument) {
    if (forward) forward->pushNamed(name, argument);
}

// Holds back Home alone. The argument is stored in an optional, so Home opened without an argument
// still differs from Home not opened.
void HomeRecorder::replaceAllNamed(const QString& name, const QVariant& argument) {
    if (name == Routes::home)
        homeArgument = argument;
    else if (forward)
        forward->replaceAllNamed(name, argument);
}

void HomeRecorder::pop() {
    if (forward) forward->pop();
}

// A function-local static, so it exists whenever the handler first writes to it. SetUp empties it
// for each test.
QStringList& OnboardingFixture::messages() {
    static QStringList lines;
    return lines;
}

void OnboardingFixture::SetUp() {
    UiFixture::SetUp();
    PluginRegistry::instance().registerPlugin(QStringLiteral("korrin"), &registerMemoryKorrin);
    messages().clear();
    g_previousHandler = qInstallMessageHandler(capture);
    // Logged lines of every category, so a phrase in any of them would be seen.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\nqt.*.debug=false"));

    setEnv("OMBRIX_BRIDGE_URL", bridge.url(QStringLiteral("/bridge")));
    setEnv("OMBRIX_BRIDGE_TOKEN", "onboarding-test-token");
    setEnv("OMBRIX_OPERATOR_PORT", QByteArray::number(daemon.port()));
    HttpUtil::resetForTests();

    // The answer is looked up when the request arrives, so a test can set or replace it while the
    // window is open.
    bridge.on(QStringLiteral("/bridge"), [this](const QByteArray& body) {
        const QString method = QJsonDocument::fromJson(body).object().value("method").toString();
        const auto it = m_answers.constFind(method);
        if (it != m_answers.cend()) return json(*it);
        return json(
            QJsonObject{{"jsonrpc", "2.0"},
                        {"id", 1},
                        {"error", QJsonObject{{"code", -32601}, {"message", "no " + method}}}});
    });
    daemon.on(QStringLiteral("/operator/get_public_key"), [](const QByteArray&) {
        return json(
            QJsonObject{{"status", true}, {"data", QJsonObject{{"public_key", rsaPublicPem()}}}});
    });
    daemon.on(QStringLiteral("/operator/set_encrypted_keys"), [](const QByteArray&) {
        return json(QJsonObject{{"status", true}, {"data", QJsonObject{}}});
    });
    // The daemon's run script lives on until the test ends; everything else succeeds.
    processes.setScript(
        [](const ScriptedProcessRunner::Call& call) -> std::optional<ProcessResult> {
            // No result means the call is held open until TearDown finishes it. value(0) is an
            // empty string for a call without arguments, which then simply succeeds.
            if (call.arguments.value(0).endsWith(QLatin1String("run.sh"))) return std::nullopt;
            return ProcessResult{};
        });
}

void OnboardingFixture::TearDown() {
    // The run script's end after this is expected, as after a logout.
    CommonInfoHelper::instance().isLoggedOut = true;
    // Ends the held calls one by one and lets the application react to each before the next.
    while (processes.finishHeld(ProcessResult{}))
        settle();
    // The window goes while log capture and the test environment are still in place; they are
    // restored afterwards.
    UiFixture::TearDown();
    qInstallMessageHandler(g_previousHandler);
    QLoggingCategory::setFilterRules(QString());
    for (auto it = m_savedEnv.cbegin(); it != m_savedEnv.cend(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
    HttpUtil::resetForTests();
}

// Saves a variable's value on the first change only, since a second save would store the test's
// own value. The optional tells an unset variable from an empty one.
void OnboardingFixture::setEnv(const char* name, const QByteArray& value) {
    if (!m_savedEnv.contains(name))
        m_savedEnv.insert(name, qEnvironmentVariableIsSet(name)
                                    ? std::optional<QByteArray>(qgetenv(name))
                                    : std::nullopt);
    qputenv(name, value);
}

void OnboardingFixture::openRoute(const QString& name, const QVariant& argument) {
    openApp();
    QApplication::setActiveWindow(app.get());
    routes()->replaceAllNamed(name, argument);
    settle();
    // Gives the recorder its target, so routes other than Home still reach the window after
    // recordHome().
    home.forward = routes();
}

void OnboardingFixture::answer(const QString& method, const QJsonObject& body) {
    m_answers.insert(method, body);
}

// A body that is not a JSON object parses to an empty one, whose method is "" and so does not
// match a real name.
QList<QJsonObject> OnboardingFixture::bridgeCalls(const QString& method) const {
    QList<QJsonObject> calls;
    for (const StubHttpServer::Request& r : bridge.requests) {
        const QJsonObject call = QJsonDocument::fromJson(r.body).object();
        if (call.value("method").toString() == method) calls << call;
    }
    return calls;
}

// Call it after openRoute(), which sets the forward target, and before advancing time to the point
// where Home opens.
void OnboardingFixture::recordHome() {
    ASSERT_EQ(routes()->routeNames().size(), 1) << "a dialog is still open";
    navigatorKey.attach(&home);
}

bool OnboardingFixture::waitUntil(const std::function<bool()>& done) {
    // The leading :: picks the free function; without it the method would call itself forever.
    return ::waitUntil(done);
}
