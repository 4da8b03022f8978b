#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace daemontest {

// Staged asset folders, from the build.
QString stagedDaemonDir();
QString stagedShDir();
// The daemon's file name, assembled so that no test source holds it whole.
QString daemonFileName();
QString daemonBinary();

struct HttpReply {
    int status = 0; // 0: no HTTP answer
    QByteArray body;
    QJsonObject json;
};

// POST (or another verb) with a JSON or raw body; waits at most timeoutMs.
HttpReply request(const QByteArray& verb, quint16 port, const QString& path, const QByteArray& body,
                  int timeoutMs = 10000, const QByteArray& bearerToken = {});

// Runs a program to its end; returns exit code, stdout and stderr.
struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};
RunResult runProgram(const QString& program, const QStringList& args,
                     const QProcessEnvironment& env, int timeoutMs = 30000);

// One daemon process on a free port with its own temporary home, or a home the test keeps (a
// daemon started again on what an earlier one left).
class DaemonProcess {
public:
    explicit DaemonProcess(QStringList extraArgs = {},
                           QProcessEnvironment env = QProcessEnvironment(), QString home = {});
    ~DaemonProcess();

    bool started() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    QString home() const { return m_homePath; }
    // The token of this run, read from the cookie file in the daemon's home.
    QByteArray token() const;
    // Everything the daemon printed so far.
    QByteArray output();
    // Whether the daemon has ended within the time; its exit code then.
    bool waitForExit(int timeoutMs, int* exitCode = nullptr);

    HttpReply post(const QString& endpoint, const QJsonObject& body);
    HttpReply postRaw(const QString& endpoint, const QByteArray& body);

private:
    QTemporaryDir m_home;
    QString m_homePath;
    QProcess m_process;
    QByteArray m_output;
    quint16 m_port = 0;
};

// RSA PKCS#1 v1.5 encryption under a PEM public key with OpenSSL, Base64 out.
QString encryptForDaemon(const QString& pem, const QByteArray& plaintext);

// A fresh random secp256k1 private key and its compressed testnet WIF.
struct TestKey {
    QByteArray privateKey;
    QString wif;
    QString address; // signet taproot
};
TestKey makeTestKey(std::uint8_t version = 0xEF, bool compressed = true);

// An operator's three keys.
struct KeySetup {
    TestKey main = makeTestKey();
    TestKey pegin = makeTestKey();
    TestKey pegout = makeTestKey();
};

// The body of set_encrypted_keys, each WIF encrypted under pem.
QJsonObject encryptedKeys(const QString& pem, const QString& pegin, const QString& pegout,
                          const QString& splitter, const QString& auth);
// The daemon's public key PEM.
QString publicKey(DaemonProcess& daemon);
// Hands a valid key set over (a failure is a test failure); the daemon's reply data.
QJsonObject handOver(DaemonProcess& daemon, const KeySetup& keys);

} // namespace daemontest
