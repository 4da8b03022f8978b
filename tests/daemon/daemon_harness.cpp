/*
 * Runs the daemon as a child process and talks to it over HTTP on loopback, blocking until each
 * answer is in. A DaemonProcess starts the program and reads its port from the output; post and
 * postRaw then send requests with the token found in the daemon's home. handOver builds on these:
 * it fetches the daemon's public key, encrypts four private keys with it and posts them. The waits
 * run on Qt's event loop, so a test needs a QCoreApplication.
 */
#include "daemon_harness.h"

#include <QFile>

#include "crypto/hash.h"
#include "crypto/taproot.h"
#include "crypto/wif.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

namespace daemontest {

QString stagedDaemonDir() {
    return QStringLiteral(OMBRIX_TEST_DAEMON_DIR);
}

QString stagedShDir() {
    return QStringLiteral(OMBRIX_TEST_SH_DIR);
}

QString daemonFileName() {
    return QStringLiteral("ombrix") + QStringLiteral("-") + QStringLiteral("operator");
}

QString daemonBinary() {
    return stagedDaemonDir() + QLatin1Char('/') + daemonFileName();
}

// Failures are not thrown: they show as status 0, an empty body or an empty json object.
HttpReply request(const QByteArray& verb, quint16 port, const QString& path, const QByteArray& body,
                  int timeoutMs, const QByteArray& bearerToken) {
    QNetworkAccessManager network;
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Without this a silent server would keep the loop below running for good; on expiry the reply
    // is aborted and still emits finished.
    req.setTransferTimeout(timeoutMs);
    // An empty token leaves the header out altogether, so the request goes unauthenticated.
    if (!bearerToken.isEmpty())
        req.setRawHeader(QByteArrayLiteral("authorization"),
                         QByteArrayLiteral("Bearer ") + bearerToken);
    QNetworkReply* reply = network.sendCustomRequest(req, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpReply result;
    // With no HTTP answer, as on a refused connection, the attribute is invalid and this yields 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    // A body that is not JSON, or is JSON but not an object, gives an empty object; body still has
    // the raw bytes.
    result.json = QJsonDocument::fromJson(result.body).object();
    reply->deleteLater();
    return result;
}

RunResult runProgram(const QString& program, const QStringList& args,
                     const QProcessEnvironment& env, int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    RunResult result;
    // A program that cannot be started leaves exitCode at its initial value and puts the reason in
    // err.
    if (!process.waitForStarted(timeoutMs)) {
        result.err = process.errorString();
        return result;
    }
    // The second wait collects the killed process, so that its status and remaining output can be
    // read below.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    // exitCode() has no meaning after a crash or kill, so those are reported as -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Returns once the port is known, the daemon has exited or 20 seconds have passed; m_port is set
// only in the first case. Passing a home lets a second daemon run on the data of an earlier one.
DaemonProcess::DaemonProcess(QStringList extraArgs, QProcessEnvironment env, QString home)
    : m_homePath(home.isEmpty() ? m_home.path() : home) {
    if (env.isEmpty()) env = QProcessEnvironment::systemEnvironment();
    // Tests decide the peers themselves; nothing leaks in from the caller's shell.
    if (!extraArgs.contains(QStringLiteral("--bridge-url")))
        env.remove(QStringLiteral("OMBRIX_BRIDGE_URL"));
    if (!extraArgs.contains(QStringLiteral("--explorer-url")))
        env.remove(QStringLiteral("OMBRIX_EXPLORER_API_URL"));
    m_process.setProcessEnvironment(env);
    // Joins both streams, so the port line is found in either and output() shows errors in their
    // place.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system pick a free port, so daemons can run side by side; the real number
    // has to be read from the output.
    m_process.start(daemonBinary(), QStringList{QStringLiteral("--home"), m_homePath,
                                                QStringLiteral("--port"), QStringLiteral("0")} +
                                        extraArgs);
    if (!m_process.waitForStarted(10000)) return;
    static const QRegularExpression listening(QStringLiteral("OPERATOR DAEMON LISTENING (\\d+)"));
    QDeadlineTimer deadline(20000);
    // The wait is cut into steps of at most 200 ms so that an early exit or the deadline is
    // noticed. Everything read is kept, so a failed start can still be explained through output().
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        m_output += m_process.readAll();
        const auto match = listening.match(QString::fromUtf8(m_output));
        if (match.hasMatch()) {
            m_port = quint16(match.captured(1).toUInt());
            return;
        }
    }
}

bool DaemonProcess::waitForExit(int timeoutMs, int* exitCode) {
    // The state is tested first because waitForFinished also returns false for a process that has
    // already ended. On a time-out the daemon is left running and the call can be repeated.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
        return false;
    m_output += m_process.readAll();
    if (exitCode) *exitCode = m_process.exitCode();
    return true;
}

DaemonProcess::~DaemonProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        // Killed outright, so the daemon gets no chance of an orderly shutdown. A test that needs
        // one must bring it about and use waitForExit first.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QByteArray DaemonProcess::output() {
    QCoreApplication::processEvents();
    m_output += m_process.readAll();
    return m_output;
}

// Read from disk on each call, so a token the daemon has replaced is picked up. A missing file
// gives an empty token, and the request then carries none.
QByteArray DaemonProcess::token() const {
    QFile cookie(m_homePath + QStringLiteral("/auth/operator.cookie"));
    return cookie.open(QIODevice::ReadOnly) ? cookie.readAll().trimmed() : QByteArray();
}

HttpReply DaemonProcess::post(const QString& endpoint, const QJsonObject& body) {
    return postRaw(endpoint, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Takes the body as bytes, so a test can also send text that is not valid JSON.
HttpReply DaemonProcess::postRaw(const QString& endpoint, const QByteArray& body) {
    return request(QByteArrayLiteral("POST"), m_port, QStringLiteral("/operator/") + endpoint, body,
                   10000, token());
}

// Encrypts with RSA and PKCS #1 v1.5 padding, then encodes in base64. A key that cannot be read or
// a failed encryption gives an empty string. The padding takes at least 11 bytes, so the plaintext
// must be that much shorter than the key's modulus.
QString encryptForDaemon(const QString& pem, const QByteArray& plaintext) {
    // The BIO reads this buffer in place without copying, so it needs a name and must outlive the
    // parsing.
    const QByteArray pemBytes = pem.toLatin1();
    BIO* bio = BIO_new_mem_buf(pemBytes.constData(), int(pemBytes.size()));
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key) return {};
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    QByteArray out;
    size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(plaintext.constData());
    // The call with a null output only asks for the largest size; the second encrypts and sets the
    // true length. A 2048-bit key, for example, gives 256 bytes, or 344 characters in base64.
    if (EVP_PKEY_encrypt_init(ctx) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_encrypt(ctx, nullptr, &length, in, size_t(plaintext.size())) == 1) {
        out.resize(qsizetype(length));
        if (EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &length, in,
                             size_t(plaintext.size())) == 1)
            out.resize(qsizetype(length));
        else
            out.clear();
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    return QString::fromLatin1(out.toBase64());
}

// All three forms come from one random secret. version and compressed affect only the WIF; the
// address has the hrp tb whatever they are.
TestKey makeTestKey(std::uint8_t version, bool compressed) {
    const ombrix::crypto::SecureBytes priv = ombrix::crypto::randomBytes(32);
    TestKey key;
    // Copies the bytes, as priv is gone when the function returns.
    key.privateKey = QByteArray(reinterpret_cast<const char*>(priv.data()), 32);
    key.wif = QString::fromStdString(ombrix::crypto::encodeWif(priv, version, compressed));
    key.address = QString::fromStdString(ombrix::crypto::taprootAddress(priv, "tb"));
    return key;
}

QJsonObject encryptedKeys(const QString& pem, const QString& pegin, const QString& pegout,
                          const QString& splitter, const QString& auth) {
    return {{QStringLiteral("encrypted_pegin_sk"), encryptForDaemon(pem, pegin.toUtf8())},
            {QStringLiteral("encrypted_pegout_sk"), encryptForDaemon(pem, pegout.toUtf8())},
            {QStringLiteral("encrypted_splitter_sk"), encryptForDaemon(pem, splitter.toUtf8())},
            {QStringLiteral("encrypted_auth_sk"), encryptForDaemon(pem, auth.toUtf8())}};
}

// Each missing level of the reply reads as empty, so any failure ends in an empty string, which
// encryptForDaemon turns into empty ciphertexts.
QString publicKey(DaemonProcess& daemon) {
    const HttpReply reply = daemon.post(QStringLiteral("get_public_key"), {});
    return reply.json.value(QStringLiteral("data"))
        .toObject()
        .value(QStringLiteral("public_key"))
        .toString();
}

QJsonObject handOver(DaemonProcess& daemon, const KeySetup& keys) {
    const QString pem = publicKey(daemon);
    // The main key serves as both splitter and auth key. The padding is random, so its two
    // ciphertexts still differ.
    const HttpReply reply = daemon.post(
        QStringLiteral("set_encrypted_keys"),
        encryptedKeys(pem, keys.pegin.wif, keys.pegout.wif, keys.main.wif, keys.main.wif));
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. After a
    // refusal the caller still gets the reply's data, possibly empty.
    EXPECT_TRUE(reply.json.value(QStringLiteral("status")).toBool()) << reply.body.constData();
    return reply.json.value(QStringLiteral("data")).toObject();
}

} // namespace daemontest
