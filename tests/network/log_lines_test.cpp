// Peer bytes in the application's own log, as its log handler writes it: whatever a peer sends,
// every entry stays one line, with control characters shown as escapes.
#include "network_fixture.h"
#include "raw_http_server.h"

#include "common/common_info_helper.h"
#include "network/apis/bridge_api_service.h"
#include "network/apis/btc_api_service.h"
#include "network/apis/operator_api_service.h"
#include "platform/logging.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <cstdio>
#include <functional>
#include <qcoro/qcorotask.h>
#include <unistd.h>
#include <vector>

namespace {

// Bytes that break or fake a line where the log is read: C0 controls but the line ends
// themselves, DEL, C1 controls (as UTF-8) and the Unicode line and paragraph separators.
struct Controls {
    int escape = 0;
    int carriageReturn = 0;
    int other = 0;
    int total() const { return escape + carriageReturn + other; }
};

// Decoding as UTF-8 first makes the bytes C2 85 count once, as U+0085, while a stray 0x85 turns
// into U+FFFD and is not counted. For example, "a\r\xc2\x85\n" gives carriageReturn 1 and other 1,
// so total() is 2.
Controls controlsIn(const QByteArray& log) {
    Controls found;
    const QString text = QString::fromUtf8(log);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x1b)
            ++found.escape;
        else if (u == '\r')
            ++found.carriageReturn;
        else if ((u < 0x20 && u != '\n') || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            ++found.other;
    }
    return found;
}

} // namespace

class LogLinesTest : public NetworkFixture {
protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        ASSERT_TRUE(log.open());
        // The copy of the real stderr lets TearDown put it back. After dup2, descriptor 2 writes
        // to the temporary file, which must already be open for handle() to be valid.
        m_stderr = ::dup(STDERR_FILENO);
        ::dup2(log.handle(), STDERR_FILENO);
        m_handler = installLogLineHandler();
        // Debug lines are checked too, so their categories have to be switched on; TearDown clears
        // the rule.
        QLoggingCategory::setFilterRules(QStringLiteral("ombrix.*.debug=true"));
        // All four services are pointed at the same server, so one respond() call scripts the
        // answer for whichever is asked.
        setEnv("OMBRIX_OPERATOR_PORT", QByteArray::number(peer.port()));
        setEnv("OMBRIX_EXPLORER_API_URL", peer.url(QString()).toString().toUtf8());
        setEnv("OMBRIX_PRICE_API_URL", peer.url(QString()).toString().toUtf8());
        // Keeps files of the real home directory, such as a daemon's cookie, out of the run.
        setEnv("HOME", "/nonexistent");
        useBridge(peer.url());
        CommonInfoHelper& info = CommonInfoHelper::instance();
        info.mainAddress = QStringLiteral("tb1pmain");
        info.depositAddress = QStringLiteral("tb1pdeposit");
        info.withdrawAddress = QStringLiteral("tb1pwithdraw");
    }
    void TearDown() override {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(m_handler);
        // Text still in the stdio buffer must reach the file before descriptor 2 is switched back,
        // or it would come out on the real stderr.
        std::fflush(stderr);
        ::dup2(m_stderr, STDERR_FILENO);
        ::close(m_stderr);
        NetworkFixture::TearDown();
    }
    // Returns the whole log so far, flushing first so that buffered lines are in the file. Reading
    // through a second QFile leaves the offset that stderr writes at untouched.
    QByteArray written() {
        std::fflush(stderr);
        QFile file(log.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryFile log;
    RawHttpServer peer;

private:
    int m_stderr = -1;
    QtMessageHandler m_handler = nullptr;
};

TEST_F(LogLinesTest, HostileBodiesFromEveryPeerStayOneLineEach) {
    const QByteArray forged = "oops\nombrix.session: FORGED LINE\r\x1b[31mRED\x7f\xc2\x85"
                              "\xe2\x80\xa8ombrix.session: FORGED AGAIN\\n";
    // 128000 words make 512000 bytes, and the fixed seed gives the same bytes in each run.
    std::vector<quint32> words(500 * 1024 / 4);
    QRandomGenerator(32).fillRange(words.data(), qsizetype(words.size()));
    const QByteArray random(reinterpret_cast<const char*>(words.data()),
                            qsizetype(words.size() * 4));
    // In this raw string the escapes are plain JSON text, so the control characters appear only
    // once a service has decoded the reply. The forged body above carries them as real bytes
    // instead.
    const QByteArray message = R"("oops\nombrix.session: FORGED LINE\r\u001b[31mRED\u0085")";
    const std::pair<const char*, QByteArray> bodies[] = {
        {"forged lines as text", forged},
        {"forged lines in a daemon's refusal",
         R"({"status":false,"code":7,"message":)" + message + "}"},
        {"forged lines in a bridge error",
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-1,"message":)" + message + "}}"},
        {"forged lines in a balance", R"({"balance":)" + message + "}"},
        {"500 KB of random bytes", random},
    };
    const std::pair<const char*, std::function<QCoro::Task<>()>> peers[] = {
        {"daemon",
         []() -> QCoro::Task<> {
             // The service is a local of the coroutine, so it lives until the awaited call has
             // ended.
             OperatorApiService api;
             co_await api.getEarnings();
         }},
        {"bridge",
         []() -> QCoro::Task<> {
             BridgeApiService bridge;
             co_await bridge.queryStake();
         }},
        {"explorer",
         []() -> QCoro::Task<> {
             BTCApiService btc;
             co_await btc.getBalances();
         }},
        {"price",
         []() -> QCoro::Task<> {
             BTCApiService btc;
             // A price call that throws must not end the test, since only what it logged matters
             // here.
             try {
                 co_await btc.getPrices();
             } catch (const std::exception&) {
             }
         }},
    };
    for (const auto& [bodyName, body] : bodies) {
        for (const auto& [peerName, ask] : peers) {
            SCOPED_TRACE(std::string(peerName) + ": " + bodyName);
            peer.respond(200, "OK", body);
            // The log grows over all 20 combinations, so the size before the call marks where this
            // one's lines begin.
            const qsizetype before = written().size();
            QCoro::waitFor(ask());
            const QByteArray lines = written().mid(before);
            // With nothing logged, the checks below would pass without having tested anything.
            EXPECT_FALSE(lines.isEmpty()) << "nothing was logged";
            const Controls controls = controlsIn(lines);
            EXPECT_EQ(controls.total(), 0)
                << controls.escape << " ESC, " << controls.carriageReturn << " CR and "
                << controls.other << " other control characters in " << lines.size() << " bytes";
            // controlsIn() does not count line feeds, so one let through from a peer is noticed
            // here, as a line that starts with the forged text.
            for (const QByteArray& line : lines.split('\n'))
                EXPECT_FALSE(line.startsWith("ombrix.session: FORGED")) << line.constData();
        }
    }
}
