/*
 * Checks how OpenHome starts the operator daemon, fetches its public key, hands over the session's
 * encrypted private keys and opens the home route. The fixture swaps in a scripted process runner,
 * an HTTP stub on loopback and a virtual clock, so a test moves time with scheduler.advance() and
 * then lets the event loop finish what became due. Most tests go through run(), which pins the two
 * delays of 2 s and 5 s; the logout tests step through them by hand, because there the start is
 * held back. Two tests need a port owned by a different user and fork a listener for it, which
 * takes root; without root they are skipped.
 */
#include "common/common_info_helper.h"
#include "common/detached.h"
#include "common/open_home.h"
#include "common/result_map.h"
#include "core_fixture.h"
#include "network/apis/operator_api_service.h"
#include "scoped_env.h"
#include "server/wallet_server.h"
#include "stub_http_server.h"

#include "await_task.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <poll.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// 2048 bits is a length OpenHome accepts; the failure cases below show a 1024-bit key being turned
// down.
KeyPtr makeRsaKey() {
    return KeyPtr(EVP_RSA_gen(2048), &EVP_PKEY_free);
}

QString publicPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    // BIO_get_mem_data hands out a pointer into the BIO's own buffer, without a terminating zero.
    // The text is therefore copied with its explicit size, and before BIO_free releases the
    // buffer.
    const long size = BIO_get_mem_data(bio, &data);
    QString pem = QString::fromLatin1(data, int(size));
    BIO_free(bio);
    return pem;
}

// Undoes the hand-over's encryption: base64 first, then RSA with PKCS#1 v1.5 padding. If any
// OpenSSL step fails the result is an empty string, so a comparison with a non-empty key fails
// instead of the test crashing.
QString decrypt(EVP_PKEY* key, const QString& base64) {
    const QByteArray cipher = QByteArray::fromBase64(base64.toLatin1());
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    size_t size = 0;
    QByteArray plain;
    if (ctx && EVP_PKEY_decrypt_init(ctx) > 0 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
        EVP_PKEY_decrypt(ctx, nullptr, &size, reinterpret_cast<const unsigned char*>(cipher.data()),
                         size_t(cipher.size())) > 0) {
        // The call without an output buffer only gives an upper bound, 256 bytes for a 2048-bit
        // key. The second call sets size to the real plaintext length, and the array is cut down
        // to that; otherwise trailing bytes would end up in the returned string.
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

// Builds the JSON envelope the stub answers with. reply(false) gives
// {"code":7,"message":"refused","status":false}; a "data" member is added only when data has
// content.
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
        // The stub already has its port here, because members are constructed before SetUp runs.
        // The variable has to be set before a test calls OpenHome, or the requests would not go to
        // the stub.
        qputenv("OMBRIX_OPERATOR_PORT", QByteArray::number(daemon.port()));
        // The run script stays alive like a real daemon's.
        processes.setScript(
            [](const ScriptedProcessRunner::Call& call) -> std::optional<ProcessResult> {
                // An empty optional keeps the call open: it counts in heldCount() until a test
                // ends it with finishHeld(). Other programs get a default result at once.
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
    // Child processes end and signals resume coroutines through the event loop.
    static void settle() {
        // Several passes, since an ended process can resume a coroutine that queues further events
        // for a later pass.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    // Run scripts started so far (each is a daemon start).
    long bashCalls() const {
        return std::count_if(
            processes.calls().begin(), processes.calls().end(),
            [](const ScriptedProcessRunner::Call& call) { return call.program == "/bin/bash"; });
    }
    // Runs the sequence through both delays and returns what the callback was told.
    bool run(bool argument) {
        // Counts are taken relative to the start of this call, so a test can call run() more than
        // once.
        const size_t callsBefore = processes.calls().size();
        const qsizetype requestsBefore = daemon.requests.size();
        auto task = OpenHome::openHomeAsync(argument);
        // Each delay is tested on both sides of its edge: at 1999 ms no process has been added, at
        // 2000 ms the run script is there; at 6999 ms no request has come, at 7000 ms the
        // hand-over begins.
        scheduler.advance(1999);
        EXPECT_EQ(processes.calls().size(), callsBefore) << "the daemon starts after 2 s";
        scheduler.advance(1);
        // Looks only at the latest call, not at whether this run added it. Tests that care about a
        // second start compare the number of calls themselves.
        EXPECT_EQ(processes.calls().back().program, "/bin/bash");
        scheduler.advance(4999);
        EXPECT_EQ(daemon.requests.size(), requestsBefore)
            << "nothing is asked of the daemon before 7 s";
        EXPECT_EQ(toasts.events.value(0), "loading:Open Operator....");
        scheduler.advance(1);
        // The clock is virtual but the stub is reached over a real socket, so the rest of the task
        // needs the event loop to run until it is done.
        return awaitTask(std::move(task));
    }
    // Flattens each navigation into "operation:route:argument", for example
    // "replaceAll:Home:true", so one comparison covers the number, the order and the arguments of
    // the route changes.
    QStringList homeRoutes() const {
        QStringList routes;
        for (const auto& e : navigator.entries)
            routes << e.op + ":" + e.route + ":" + e.argument.toString();
        return routes;
    }

    // Created with the fixture, so each test has its own key pair, ready when SetUp publishes the
    // public half.
    KeyPtr key = makeRsaKey();
    StubHttpServer daemon;
};

TEST_F(OpenHomeTest, HandsOverDepositWithdrawMainMainAndOpensHome) {
    EXPECT_TRUE(run(true));
    EXPECT_EQ(homeRoutes(), QStringList{"replaceAll:Home:true"});
    // An ASSERT, because the lines below index requests[1]. The first request fetches the public
    // key, the second delivers the private ones.
    ASSERT_EQ(daemon.requests.size(), 2);
    EXPECT_EQ(daemon.requests[1].path, "/operator/set_encrypted_keys");
    const QJsonObject body = QJsonDocument::fromJson(daemon.requests[1].body).object();
    EXPECT_EQ(body.keys().size(), 4);
    const CommonInfoHelper& session = CommonInfoHelper::instance();
    // Pins which session key goes into which field: deposit to pegin, withdraw to pegout, main to
    // splitter. Swapping two of them would still give a well-formed request, so only decrypting
    // shows it.
    EXPECT_EQ(decrypt(key.get(), body["encrypted_pegin_sk"].toString()), session.depositPrivateKey);
    EXPECT_EQ(decrypt(key.get(), body["encrypted_pegout_sk"].toString()),
              session.withdrawPrivateKey);
    EXPECT_EQ(decrypt(key.get(), body["encrypted_splitter_sk"].toString()), session.mainPrivateKey);
    // PKCS#1 v1.5 encryption padding is random, so encrypting the main key twice would give two
    // different texts. Equal texts mean one result was used for both fields.
    EXPECT_EQ(body["encrypted_auth_sk"], body["encrypted_splitter_sk"])
        << "the main key is encrypted once";
    EXPECT_NE(body["encrypted_pegin_sk"], body["encrypted_pegout_sk"]);
    // Checks the raw bytes, because a parsed QJsonObject no longer knows the order of the members.
    // Qt would write them sorted, with encrypted_auth_sk first, so this fails if the body is built
    // by simply serialising a QJsonObject.
    EXPECT_TRUE(daemon.requests[1].body.startsWith("{\"encrypted_pegin_sk\""));
}

TEST_F(OpenHomeTest, WithoutArgumentHomeGetsFalse) {
    // told is kept apart from opened so that a callback that never comes can be distinguished from
    // one that reports false.
    bool told = false, opened = false;
    OpenHome::openHome([&](bool ok) { told = true, opened = ok; });
    // One advance covers both delays, 2000 ms and then 5000 ms; the callback itself arrives
    // through the event loop, which is why a real-time wait follows.
    scheduler.advance(7000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return told; }, 10000));
    EXPECT_TRUE(opened);
    EXPECT_EQ(homeRoutes(), QStringList{"replaceAll:Home:false"});
}

TEST_F(OpenHomeTest, EveryFailureEndsInFalseAndLeavesTheRouteAlone) {
    // Well-formed PEM but too short a key, so this case gets past parsing and is turned down for
    // its length alone.
    const KeyPtr weakKey(EVP_RSA_gen(1024), &EVP_PKEY_free);
    const struct {
        const char* name;
        QByteArray publicKeyReply;
        QByteArray keysReply;
        bool keyRefused; // nothing sent, with the toast that says why
    } cases[] = {
        {"public key refused", reply(false), reply(true), false},
        {"not a PEM key", reply(true, {{"public_key", "-----BEGIN CERTIFICATE-----\nAAAA\n"}}),
         reply(true), true},
        {"a 1024-bit key", reply(true, {{"public_key", publicPem(weakKey.get())}}), reply(true),
         true},
        {"keys refused", reply(true, {{"public_key", publicPem(key.get())}}), reply(false), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both replies are set anew in each case, so nothing carries over from the case before.
        daemon.on("/operator/get_public_key", c.publicKeyReply);
        daemon.on("/operator/set_encrypted_keys", c.keysReply);
        // run() looks at the first toast and errors() at those collected, so toasts from an
        // earlier case would blur both checks.
        toasts.events.clear();
        const qsizetype requests = daemon.requests.size();
        EXPECT_FALSE(run(false));
        EXPECT_TRUE(navigator.entries.empty());
        if (!c.keyRefused) continue;
        // One request more, not two: the unusable key must be noticed before anything is encrypted
        // or sent to set_encrypted_keys.
        EXPECT_EQ(daemon.requests.size(), requests + 1) << "only the public key was asked for";
        EXPECT_EQ(toasts.errors(), QStringList{OpenHome::unusableKeyText});
    }
}

TEST_F(OpenHomeTest, RetryWhileTheDaemonRunsOnlyHandsTheKeysOverAgain) {
    EXPECT_TRUE(run(false));
    const size_t calls = processes.calls().size();
    ASSERT_EQ(processes.heldCount(), 1) << "the first run script lives on";

    auto retry = OpenHome::openHomeAsync(false);
    scheduler.advance(7000);
    EXPECT_TRUE(awaitTask(std::move(retry)));
    EXPECT_EQ(processes.calls().size(), calls) << "a second run script was started";
    // Two requests from each of the two attempts. The retry fetches the public key again before it
    // hands the keys over.
    ASSERT_EQ(daemon.requests.size(), 4);
    EXPECT_EQ(daemon.requests[2].path, "/operator/get_public_key");
    EXPECT_EQ(daemon.requests[3].path, "/operator/set_encrypted_keys");

    // Once that daemon has ended, the next attempt starts a new one.
    CommonInfoHelper::instance().isLoggedOut = true;
    processes.finishHeld({137, "", ""});
    QCoreApplication::processEvents();
    EXPECT_TRUE(run(false));
    // The first script was finished above, so the one still held must belong to the new start.
    EXPECT_EQ(processes.heldCount(), 1);
}

// A logout ends the daemon after deleting the stored session, without being waited for; an
// operator quick to sign in again must not have the next daemon killed by that kill, nor the
// keys handed to the daemon that is about to die. The next session's daemon starts once the
// old one's run script has ended.
TEST_F(OpenHomeTest, TheNextSessionsDaemonStartsOnceTheLoggedOutOneHasEnded) {
    // What is still under way of the old session when the next one's OpenHome starts.
    enum class Left { OldRunScript, Kill, Both };
    struct Case {
        const char* name;
        Left left;
    };
    for (const Case c : {Case{"the old run script still ending", Left::OldRunScript},
                         Case{"the logout's kill still running", Left::Kill},
                         Case{"both, ending in the same moment", Left::Both}}) {
        SCOPED_TRACE(c.name);
        // A new runner drops the calls and held processes of the previous case, so the counts
        // below start from zero. Its script goes with it and has to be set again.
        processes = ScriptedProcessRunner();
        processes.setScript(
            [&c](const ScriptedProcessRunner::Call& call) -> std::optional<ProcessResult> {
                if (call.program == "/bin/bash") return std::nullopt;
                if (call.program == "pkill" && c.left != Left::OldRunScript) return std::nullopt;
                return ProcessResult{};
            });
        EXPECT_TRUE(run(false));
        ASSERT_EQ(processes.heldCount(), 1);
        if (c.left == Left::Kill) {
            // The old daemon ended by itself; the logout's kill is what is left of it.
            CommonInfoHelper::instance().isLoggedOut = true;
            processes.finishHeld({137, "", ""});
            settle();
        }
        startDetached(CommonInfoHelper::instance().logout());
        settle();
        // With the kill answered at once only the old run script is held; in the Kill case that
        // script has already ended and only pkill is held; with both open there are two.
        ASSERT_EQ(processes.heldCount(), c.left == Left::Both ? 2 : 1);
        // The logout dropped the old session, so the next one needs its keys derived again before
        // OpenHome can hand them over.
        WalletServer::instance().addressWithMnemonic(
            "legal winner thank year wave sausage worth useful legal winner thank yellow");
        const auto bashBefore = bashCalls();
        const qsizetype requests = daemon.requests.size();

        auto next = OpenHome::openHomeAsync(false);
        // 7 s would be enough for a start and a hand-over if nothing were left of the old session,
        // so the unchanged counts below show that the start is really waiting.
        scheduler.advance(7000);
        EXPECT_EQ(bashCalls(), bashBefore) << "a daemon started before the old one has ended";
        EXPECT_EQ(daemon.requests.size(), requests) << "keys handed to the ending daemon";

        // Everything left ends at once: the next start goes on, once.
        for (int left = processes.heldCount(); left > 0; --left)
            processes.finishHeld({137, "", ""});
        // The loop above fixed its count before ending anything, so a new run script that starts
        // in the meantime is not ended with the old ones.
        settle();
        // Exactly one more, also when the script and the kill end together: two endings must not
        // wake the start twice.
        EXPECT_EQ(bashCalls(), bashBefore + 1);
        EXPECT_EQ(daemon.requests.size(), requests) << "the keys go 5 s after the start";
        // The 5 s run from the actual start, not from the call to openHomeAsync: 7 s have already
        // passed on the virtual clock and still no keys may go out.
        scheduler.advance(4999);
        settle();
        EXPECT_EQ(daemon.requests.size(), requests) << "the keys go 5 s after the start";
        scheduler.advance(1);
        EXPECT_TRUE(awaitTask(std::move(next)));
        EXPECT_EQ(processes.heldCount(), 1) << "the new run script lives on";
        EXPECT_EQ(bashCalls(), bashBefore + 1);
        // Ends this case's run script before the next case.
        CommonInfoHelper::instance().isLoggedOut = true;
        processes.finishHeld({137, "", ""});
        settle();
        // Cleared again so that the next case begins as a session that is signed in.
        CommonInfoHelper::instance().isLoggedOut = false;
    }
}

// A logout's kill that never ends (pkill missing or stuck) holds the next start up for 10 s, not
// for good.
TEST_F(OpenHomeTest, ALogoutsKillThatNeverEndsHoldsTheNextStartForTenSeconds) {
    processes.setScript(
        [](const ScriptedProcessRunner::Call& call) -> std::optional<ProcessResult> {
            if (call.program == "/bin/bash" || call.program == "pkill") return std::nullopt;
            return ProcessResult{};
        });
    startDetached(CommonInfoHelper::instance().logout());
    settle();
    // No daemon was started in this test, so the one held process is pkill.
    ASSERT_EQ(processes.heldCount(), 1) << "the logout's kill";
    WalletServer::instance().addressWithMnemonic(
        "legal winner thank year wave sausage worth useful legal winner thank yellow");

    auto next = OpenHome::openHomeAsync(false);
    // The 10 s wait begins after the usual 2 s delay: at 11999 ms nothing has started, at 12000 ms
    // the run script does, and the keys follow 5 s later.
    scheduler.advance(2000 + 9999);
    settle();
    EXPECT_EQ(bashCalls(), 0) << "started before the wait was over";
    scheduler.advance(1);
    settle();
    EXPECT_EQ(bashCalls(), 1);
    scheduler.advance(5000);
    EXPECT_TRUE(awaitTask(std::move(next)));

    CommonInfoHelper::instance().isLoggedOut = true;
    for (int left = processes.heldCount(); left > 0; --left)
        processes.finishHeld({137, "", ""});
    settle();
    CommonInfoHelper::instance().isLoggedOut = false;
}

// Another account's process listening on the port: started as "nobody" by a forked child,
// which reports every connection it is offered.
class ForeignListener {
public:
    ForeignListener() {
        // Only root may switch to another user. Otherwise the port stays 0, which the tests take
        // as the sign to skip.
        if (::getuid() != 0 || ::pipe(m_pipe) != 0) return;
        const pid_t pid = ::fork();
        if (pid == 0) serveAsNobody(); // never returns
        m_pid = pid;
        quint16 port = 0;
        // Blocks until the child has reported its port, so once the constructor has a port the
        // listener is already accepting connections.
        if (pid > 0 && ::read(m_pipe[0], &port, sizeof port) == sizeof port) m_port = port;
    }
    ~ForeignListener() {
        // The child loops forever and has to be killed; waitpid then collects it, so no zombie is
        // left behind.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
    quint16 port() const { return m_port; }
    // Whether anyone connected to it so far. Counted, not waited for: a probe of our own
    // connects after everything before it, and the listener takes connections in order, so
    // every earlier contact is told before the probe is.
    bool wasContacted() {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_port);
        const char mark = probeMark;
        if (probe < 0 ||
            ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::write(probe, &mark, 1) != 1) {
            // Reports a contact when the probe fails, so a caller expecting none fails too rather
            // than passing without evidence.
            ADD_FAILURE() << "the probe could not reach the listener";
            return true;
        }
        int contacts = 0;
        // Reads one letter per connection up to the probe's own P: "CCP" gives two contacts. What
        // is read is gone from the pipe, so a later call counts only the contacts made since this
        // one.
        for (char told = 0; told != 'P';) {
            pollfd ready{m_pipe[0], POLLIN, 0};
            // The 10 s apply to each letter, well above the 2 s the listener may spend on a client
            // that stays silent.
            if (::poll(&ready, 1, 10000) != 1 || ::read(m_pipe[0], &told, 1) != 1) {
                ADD_FAILURE() << "the listener did not tell of the probe";
                break;
            }
            if (told == 'C') ++contacts;
        }
        ::close(probe);
        return contacts > 0;
    }

private:
    [[noreturn]] void serveAsNobody() {
        // The group goes first, since after setuid the process no longer has the right to change
        // it. Failures leave through _exit, so the forked copy of the test program runs no exit
        // handlers and flushes no inherited buffers.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
        // Made after the drop: a socket belongs to the user who created it.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port is left at 0, so the system picks a free one; getsockname then tells which, and
        // it is sent to the parent through the pipe.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 8) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ::_exit(1);
        const quint16 port = ntohs(address.sin_port);
        if (::write(m_pipe[1], &port, sizeof port) != sizeof port) ::_exit(1);
        // Clients are handled one after another and reported before the next is accepted, which
        // keeps the letters in the pipe in connection order.
        for (;;) {
            const int client = ::accept(fd, nullptr, nullptr);
            if (client < 0) continue;
            // The test's probe sends its mark at once; anyone else is a contact.
            const timeval wait{2, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char first = 0;
            // Silence for 2 s, a close without data or any other first byte all count as a
            // contact, so a connection that sends nothing is noticed as well.
            const bool probe = ::read(client, &first, 1) == 1 && first == probeMark;
            if (::write(m_pipe[1], probe ? "P" : "C", 1) != 1) ::_exit(1);
            ::close(client);
        }
    }

    // An HTTP request begins with a letter of its method, so it cannot be mistaken for the probe.
    static constexpr char probeMark = '\x01';

    int m_pipe[2] = {-1, -1};
    pid_t m_pid = -1;
    quint16 m_port = 0;
};

TEST_F(OpenHomeTest, APortHeldByAnotherUserGetsNoKeys) {
    ForeignListener listener;
    if (listener.port() == 0) GTEST_SKIP() << "needs root to start a listener as the user nobody";
    // Replaces the stub's port set in SetUp. The run script is still started as usual; what must
    // not follow is the hand-over.
    qputenv("OMBRIX_OPERATOR_PORT", QByteArray::number(listener.port()));

    EXPECT_FALSE(run(false));
    // The full list in order: the loading toast is dismissed before the error appears, and no
    // other toast is shown.
    EXPECT_EQ(toasts.events,
              (QStringList{"loading:Open Operator....", "dismiss:",
                           "error:Port " + QString::number(listener.port()) +
                               " is held by another user's process. The operator keys were not "
                               "sent."}));
    EXPECT_TRUE(navigator.entries.empty());
    EXPECT_FALSE(listener.wasContacted()) << "something was sent to the foreign listener";
}

// The daemon ended, or a request got no answer, and another account's process took the port:
// the next request would carry the cookie to it. Who holds the port is asked again then; a port
// held by another account gets nothing, and the window says the daemon cannot be reached.
TEST_F(OpenHomeTest, AfterTheDaemonEndedItsPortGetsNoCookieFromAnotherAccount) {
    ForeignListener listener;
    if (listener.port() == 0) GTEST_SKIP() << "needs root to start a listener as the user nobody";
    QTemporaryDir home;
    ScopedEnv env;
    env.set("HOME", home.path());
    ASSERT_TRUE(QDir().mkpath(home.path() + "/operator_for_mac/auth"));
    QFile cookie(home.path() + "/operator_for_mac/auth/operator.cookie");
    ASSERT_TRUE(cookie.open(QIODevice::WriteOnly));
    // The file ends in a newline, while the header expected below holds just the 64 characters, so
    // the line end must be stripped before the cookie is sent.
    cookie.write(QByteArray(64, 'c') + "\n");
    cookie.close();
    daemon.on("/operator/earnings", reply(true, {{"total_earnings", 0}}));
    const QByteArray ours = QByteArray::number(daemon.port());
    const QByteArray foreign = QByteArray::number(listener.port());
    OperatorApiService api;
    // Sends one earnings request to the given port and tells whether it succeeded. Toasts are
    // cleared first, so errors() afterwards belongs to the latest request alone.
    const auto earnings = [&](const QByteArray& port) {
        env.set("OMBRIX_OPERATOR_PORT", QString::fromLatin1(port));
        toasts.events.clear();
        return !isFailure(awaitTask(api.getEarnings()));
    };

    ASSERT_TRUE(run(false));
    EXPECT_EQ(daemon.requests.last().authorization, "Bearer " + QByteArray(64, 'c'));
    struct Step {
        const char* name;
        std::function<void()> before;
    };
    const Step steps[] = {
        {"the daemon's run script ended",
         [&] {
             processes.finishHeld({137, "", ""});
             QCoreApplication::processEvents();
         }},
        {"a request got no answer", [&] { EXPECT_FALSE(earnings(QByteArray::number(1))); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // A request to our own stub must work first, so that the refusal below comes from the step
        // and the changed port. The stub lives in the test process and keeps answering after the
        // run script has ended.
        EXPECT_TRUE(earnings(ours));
        step.before();
        EXPECT_FALSE(earnings(foreign));
        EXPECT_EQ(toasts.errors(), QStringList{"Unknown exception 1. Please try again"});
        EXPECT_FALSE(listener.wasContacted()) << "a request went to another account's listener";
    }
}

} // namespace
