#include "common/common_info_helper.h"
#include "common/open_home.h"
#include "core_fixture.h"
#include "server/wallet_server.h"
#include "stub_http_server.h"

#include "await_task.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

KeyPtr makeRsaKey() {
    return KeyPtr(EVP_RSA_gen(2048), &EVP_PKEY_free);
}

QString publicPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QString pem = QString::fromLatin1(data, int(size));
    BIO_free(bio);
    return pem;
}

QString decrypt(EVP_PKEY* key, const QString& base64) {
    const QByteArray cipher = QByteArray::fromBase64(base64.toLatin1());
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    size_t size = 0;
    QByteArray plain;
    if (ctx && EVP_PKEY_decrypt_init(ctx) > 0 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
        EVP_PKEY_decrypt(ctx, nullptr, &size, reinterpret_cast<const unsigned char*>(cipher.data()),
                         size_t(cipher.size())) > 0) {
        plain.resize(qsizetype(size));
        if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(plain.data()), &size,
                             reinterpret_cast<const unsigned char*>(cipher.data()),
                             size_t(cipher.size())) > 0)
            plain.resize(qsizetype(size));
        else
            plain.clear();
    }
    EVP_PKEY_CTX_free(ctx);
    return QString::fromUtf8(plain);
}

QByteArray reply(bool status, const QJsonObject& data = {}) {
    QJsonObject body{
        {"status", status}, {"message", status ? "success" : "refused"}, {"code", status ? 0 : 7}};
    if (!data.isEmpty()) body.insert("data", data);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// OpenHome against a daemon stand-in on a loopback port, on virtual time.
class OpenHomeTest : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        qputenv("OMBRIX_OPERATOR_PORT", QByteArray::number(daemon.port()));
        // The run script stays alive like a real daemon's.
        processes.setScript(
            [](const ScriptedProcessRunner::Call& call) -> std::optional<ProcessResult> {
                if (call.program == "/bin/bash") return std::nullopt;
                return ProcessResult{};
            });
        WalletServer::instance().addressWithMnemonic(
            "legal winner thank year wave sausage worth useful legal winner thank yellow");
        daemon.on("/operator/get_public_key", reply(true, {{"public_key", publicPem(key.get())}}));
        daemon.on("/operator/set_encrypted_keys", reply(true));
    }
    void TearDown() override {
        qunsetenv("OMBRIX_OPERATOR_PORT");
        CoreFixture::TearDown();
    }
    // Runs the sequence through both delays and returns what the callback was told.
    bool run(bool argument) {
        const size_t callsBefore = processes.calls().size();
        const qsizetype requestsBefore = daemon.requests.size();
        auto task = OpenHome::openHomeAsync(argument);
        scheduler.advance(1999);
        EXPECT_EQ(processes.calls().size(), callsBefore) << "the daemon starts after 2 s";
        scheduler.advance(1);
        EXPECT_EQ(processes.calls().back().program, "/bin/bash");
        scheduler.advance(4999);
        EXPECT_EQ(daemon.requests.size(), requestsBefore)
            << "nothing is asked of the daemon before 7 s";
        EXPECT_EQ(toasts.events.value(0), "loading:Open Operator....");
        scheduler.advance(1);
        return awaitTask(std::move(task));
    }
    QStringList homeRoutes() const {
        QStringList routes;
        for (const auto& e : navigator.entries)
            routes << e.op + ":" + e.route + ":" + e.argument.toString();
        return routes;
    }

    KeyPtr key = makeRsaKey();
    StubHttpServer daemon;
};

TEST_F(OpenHomeTest, HandsOverDepositWithdrawMainMainAndOpensHome) {
    EXPECT_TRUE(run(true));
    EXPECT_EQ(homeRoutes(), QStringList{"replaceAll:Home:true"});
    ASSERT_EQ(daemon.requests.size(), 2);
    EXPECT_EQ(daemon.requests[1].path, "/operator/set_encrypted_keys");
    const QJsonObject body = QJsonDocument::fromJson(daemon.requests[1].body).object();
    EXPECT_EQ(body.keys().size(), 4);
    const CommonInfoHelper& session = CommonInfoHelper::instance();
    EXPECT_EQ(decrypt(key.get(), body["encrypted_pegin_sk"].toString()), session.depositPrivateKey);
    EXPECT_EQ(decrypt(key.get(), body["encrypted_pegout_sk"].toString()),
              session.withdrawPrivateKey);
    EXPECT_EQ(decrypt(key.get(), body["encrypted_splitter_sk"].toString()), session.mainPrivateKey);
    EXPECT_EQ(body["encrypted_auth_sk"], body["encrypted_splitter_sk"])
        << "the main key is encrypted once";
    EXPECT_NE(body["encrypted_pegin_sk"], body["encrypted_pegout_sk"]);
    EXPECT_TRUE(daemon.requests[1].body.startsWith("{\"encrypted_pegin_sk\""));
}

TEST_F(OpenHomeTest, WithoutArgumentHomeGetsFalse) {
    bool told = false, opened = false;
    OpenHome::openHome([&](bool ok) { told = true, opened = ok; });
    scheduler.advance(7000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return told; }, 10000));
    EXPECT_TRUE(opened);
    EXPECT_EQ(homeRoutes(), QStringList{"replaceAll:Home:false"});
}

TEST_F(OpenHomeTest, EveryFailureEndsInFalseAndLeavesTheRouteAlone) {
    const struct {
        const char* name;
        QByteArray publicKeyReply;
        QByteArray keysReply;
    } cases[] = {
        {"public key refused", reply(false), reply(true)},
        {"not a PEM key", reply(true, {{"public_key", "-----BEGIN CERTIFICATE-----\nAAAA\n"}}),
         reply(true)},
        {"keys refused", reply(true, {{"public_key", publicPem(key.get())}}), reply(false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        daemon.on("/operator/get_public_key", c.publicKeyReply);
        daemon.on("/operator/set_encrypted_keys", c.keysReply);
        toasts.events.clear();
        EXPECT_FALSE(run(false));
        EXPECT_TRUE(navigator.entries.empty());
    }
}

} // namespace
