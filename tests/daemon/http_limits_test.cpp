// What other local accounts can do to the daemon's HTTP: large bodies, slow or idle
// connections, many connections. The listener in this process with small limits for each rule,
// then the real daemon under a flood.
#include "daemon_harness.h"
#include "http_listener.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace daemontest;
using ombrix::daemon::HttpAnswer;
using ombrix::daemon::HttpListener;
using ombrix::daemon::HttpRequestHead;

namespace {

int connectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

void sendAll(int fd, const QByteArray& bytes) {
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += n;
    }
}

// Waits for the socket, running this thread's event loop meanwhile: the listener's handler
// runs here.
bool readable(int fd, int ms) {
    for (QDeadlineTimer deadline(ms); !deadline.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) return true;
    }
    return false;
}

struct Answer {
    int status = 0;
    QByteArray body;
};

// One answer: its status and its body (by Content-Length); status 0 when none came in time.
Answer readAnswer(int fd, int ms = 5000) {
    QByteArray bytes;
    for (QDeadlineTimer deadline(ms); !deadline.hasExpired();) {
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QByteArray head = bytes.left(end).toLower();
            const qsizetype at = head.indexOf("content-length:");
            const qsizetype length =
                at < 0 ? 0 : head.mid(at + 15).split('\r').value(0).trimmed().toLongLong();
            if (bytes.size() >= end + 4 + length)
                return {bytes.split(' ').value(1).toInt(), bytes.mid(end + 4, length)};
        }
        if (!readable(fd, int(deadline.remainingTime()))) break;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        bytes.append(buffer, n);
    }
    return {};
}

// Whether the peer closes the connection within the time, reading away what comes before.
bool closesWithin(int fd, int ms) {
    for (QDeadlineTimer deadline(ms); !deadline.hasExpired();) {
        if (!readable(fd, int(deadline.remainingTime()))) return false;
        char buffer[4096];
        if (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) return true;
    }
    return false;
}

QByteArray post(const QByteArray& path, const QByteArray& body) {
    return "POST " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

class HttpListenerTest : public ::testing::Test {
protected:
    void start(HttpListener::Limits limits) {
        listener = std::make_unique<HttpListener>(
            &context, limits,
            [](const HttpRequestHead& head) -> std::optional<HttpAnswer> {
                if (head.path == QLatin1String("/refuse"))
                    return HttpAnswer{401, "text/plain", "no\n", {}};
                // An answer too large for the socket's buffers: its write waits for a reader.
                if (head.path == QLatin1String("/refuse-at-length"))
                    return HttpAnswer{404, "text/plain", QByteArray(16 * 1024 * 1024, 'n'), {}};
                return std::nullopt;
            },
            [this](const HttpRequestHead& head, QByteArray body, HttpListener::Reply reply) {
                ++handled;
                if (head.path == QLatin1String("/hold"))
                    held.push_back(std::move(reply));
                else
                    reply({200, "text/plain", "got " + QByteArray::number(body.size()), {}});
            },
            [this](int status, const char* reason) {
                const std::lock_guard<std::mutex> lock(mutex);
                refusals << QStringLiteral("%1 %2").arg(status).arg(QLatin1String(reason));
            });
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        ASSERT_EQ(::listen(fd, 64), 0);
        ASSERT_TRUE(listener->serve(fd));
        port = ntohs(address.sin_port);
    }
    void TearDown() override {
        listener.reset();
        for (int fd : open)
            ::close(fd);
    }
    int connection() {
        const int fd = connectTo(port);
        open.push_back(fd);
        return fd;
    }
    QStringList refused() {
        const std::lock_guard<std::mutex> lock(mutex);
        return refusals;
    }

    QObject context;
    std::unique_ptr<HttpListener> listener;
    quint16 port = 0;
    int handled = 0;
    std::vector<HttpListener::Reply> held;
    std::mutex mutex;
    QStringList refusals;
    std::vector<int> open;
};

TEST_F(HttpListenerTest, RequestsBeyondTheLimitsAreRefusedOnTheirHeader) {
    HttpListener::Limits limits;
    limits.maxBody = 1024;
    limits.maxHeader = 4096;
    start(limits);

    struct Case {
        const char* name;
        QByteArray request;
        int status;
        bool handled;
        bool closes;
        const char* refusal; // what the listener counts, "" for none of its own
    };
    const Case cases[] = {
        {"a whole request within the limits", post("/echo", "hello"), 200, true, false, ""},
        {"refused on its header: the body is never read",
         "POST /refuse HTTP/1.1\r\nHost: x\r\nContent-Length: 900000\r\n\r\n0123456789", 401, false,
         true, ""},
        {"refused without a body: what is pipelined behind it is never read",
         "GET /refuse HTTP/1.1\r\nHost: x\r\n\r\n" + post("/echo", "more"), 401, false, true, ""},
        {"a Content-Length over the limit",
         "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 2000\r\n\r\nabc", 413, false, true,
         "413 body too large"},
        {"a chunked body that grows past the limit",
         "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n200\r\n" +
             QByteArray(512, 'a') + "\r\n200\r\n" + QByteArray(512, 'b') + "\r\n200\r\n" +
             QByteArray(512, 'c') + "\r\n",
         413, false, true, "413 body too large"},
        {"a header over the limit",
         "POST /echo HTTP/1.1\r\nHost: x\r\nX-Long: " + QByteArray(8192, 'x') + "\r\n\r\n", 431,
         false, true, "431 header too large"},
        {"not HTTP", "hello there\r\n\r\n", 400, false, true, "400 malformed request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = handled;
        const int fd = connection();
        sendAll(fd, c.request);
        const Answer answer = readAnswer(fd);
        EXPECT_EQ(answer.status, c.status) << answer.body.constData();
        EXPECT_EQ(handled - before, c.handled ? 1 : 0);
        if (c.closes) {
            EXPECT_TRUE(closesWithin(fd, 5000));
        } else {
            // Kept open: the same connection carries the next request.
            sendAll(fd, post("/echo", "again"));
            EXPECT_EQ(readAnswer(fd).body, "got 5");
        }
        if (*c.refusal) {
            EXPECT_TRUE(refused().contains(QLatin1String(c.refusal)))
                << refused().join(", ").toStdString();
        }
    }
}

TEST_F(HttpListenerTest, IdleAndSlowConnectionsAreClosedInTime) {
    HttpListener::Limits limits;
    limits.idle = std::chrono::milliseconds(300);
    limits.request = std::chrono::milliseconds(800);
    start(limits);

    struct Case {
        const char* name;
        QByteArray sent;
        int notBeforeMs;
    };
    const Case cases[] = {
        {"nothing sent", {}, 250},
        {"a header that never ends", "POST /echo HTTP/1.1\r\nHost: x\r\n", 250},
        {"a body that never ends",
         "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nsome", 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = connection();
        sendAll(fd, c.sent);
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(closesWithin(fd, 5000));
        EXPECT_GE(clock.elapsed(), c.notBeforeMs);
    }
    EXPECT_EQ(handled, 0);
}

TEST_F(HttpListenerTest, ANewConnectionClosesTheOldestThatHasNotSentARequest) {
    HttpListener::Limits limits;
    limits.maxConnections = 3;
    start(limits);

    const int answering = connection();
    sendAll(answering, post("/hold", "wait for me"));
    for (QDeadlineTimer deadline(5000); held.empty() && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(held.size(), 1u);
    const int oldestIdle = connection();
    QThread::msleep(100);
    const int newerIdle = connection();
    QThread::msleep(100);

    const int owner = connection();
    sendAll(owner, post("/echo", "mine"));
    EXPECT_EQ(readAnswer(owner).body, "got 4");
    EXPECT_TRUE(closesWithin(oldestIdle, 2000));
    // One eviction: the newer idle connection still carries a request.
    sendAll(newerIdle, post("/echo", "later"));
    EXPECT_EQ(readAnswer(newerIdle).body, "got 5");
    // The request being answered kept its connection.
    held.front()({200, "text/plain", "at last", {}});
    EXPECT_EQ(readAnswer(answering).body, "at last");
    EXPECT_TRUE(refused().contains(QStringLiteral("0 closed for a newer connection")));
}

// Connections refused while their answer is still being written (their peers never read it)
// give way to a new one: only a connection that carried the token is kept busy.
TEST_F(HttpListenerTest, ConnectionsThatNeverCarriedTheTokenGiveWayInAnyState) {
    HttpListener::Limits limits;
    limits.maxConnections = 3;
    start(limits);
    std::vector<int> refusedOnes;
    for (int i = 0; i < 3; ++i) {
        const int fd = connection();
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sendAll(fd, "GET /refuse-at-length HTTP/1.1\r\nHost: x\r\n\r\n");
        refusedOnes.push_back(fd);
    }
    // Each refusal's answer has begun to arrive: all three are being written.
    for (int fd : refusedOnes)
        ASSERT_TRUE(readable(fd, 5000));

    const int owner = connection();
    sendAll(owner, post("/echo", "mine"));
    EXPECT_EQ(readAnswer(owner).body, "got 4");
    EXPECT_TRUE(refused().contains(QStringLiteral("0 closed for a newer connection")))
        << refused().join(", ").toStdString();
}

qint64 statusKb(qint64 pid, const QByteArray& field) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ')[0].toLongLong();
    return -1;
}

} // namespace

// 1,000 idle connections and two 800 MB bodies on their way (one without the token, one with
// it) do not keep the owner's request from its answer, nor grow the daemon.
TEST(DaemonUnderFlood, TheOwnersRequestIsAnsweredAndTheDaemonStaysSmall) {
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    ASSERT_GE(files.rlim_cur, rlim_t(1100)) << "too few file descriptors for the flood";

    DaemonProcess daemon;
    ASSERT_TRUE(daemon.started()) << daemon.output().constData();
    const QByteArray token = daemon.token();
    const qint64 pid = daemon.pid();

    std::vector<int> idle;
    for (int i = 0; i < 1000; ++i) {
        const int fd = connectTo(daemon.port());
        ASSERT_GE(fd, 0) << "connection " << i;
        idle.push_back(fd);
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (const QByteArray& authorization : {QByteArray(), "Bearer " + token}) {
        senders.emplace_back([&stop, port = daemon.port(), authorization] {
            const int fd = connectTo(port);
            // A daemon that stopped reading and never closed would block the send for good.
            const timeval bound{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
            QByteArray head = "POST /operator/stake HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Length: 838860800\r\n";
            if (!authorization.isEmpty()) head += "Authorization: " + authorization + "\r\n";
            sendAll(fd, head + "\r\n");
            const QByteArray block(1024 * 1024, 'x');
            // Until the daemon closes the connection, 800 MB are sent, or the test is done.
            for (int sent = 0; sent < 800 && !stop; ++sent) {
                if (::send(fd, block.constData(), size_t(block.size()), MSG_NOSIGNAL) <= 0) break;
            }
            ::close(fd);
        });
    }

    QElapsedTimer clock;
    clock.start();
    const HttpReply reply = request("POST", daemon.port(),
                                    QStringLiteral("/operator/get_public_key"), "{}", 2000, token);
    const qint64 answeredMs = clock.elapsed();
    EXPECT_EQ(reply.status, 200) << reply.body.constData();
    EXPECT_EQ(reply.json.value(QStringLiteral("status")), QJsonValue(true));
    EXPECT_LT(answeredMs, 2000);

    stop = true;
    for (std::thread& sender : senders)
        sender.join();
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory makes the daemon's size meaningless here";
#endif
    const qint64 peakKb = statusKb(pid, "VmHWM");
    ASSERT_GT(peakKb, 0);
    EXPECT_LT(peakKb, 100 * 1024) << "the daemon grew to " << peakKb << " KiB";
    for (int fd : idle)
        ::close(fd);
}

// Another account keeps 64 connections that pipeline requests with 15 KB paths and never reads
// the answers. Each answer names the path, so the daemon's writes soon wait on every one of them;
// when they all did, the owner's connection was closed ("every connection busy") until the
// writes timed out. Now every refusal closes its connection, and one that never carried the
// token gives way to the owner's whatever it is doing.
TEST(DaemonUnderFlood, PipelinedRefusalsThatAreNeverReadDoNotLockTheOwnerOut) {
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.started()) << daemon.output().constData();
    const QByteArray token = daemon.token();
    const quint16 port = daemon.port();

    QByteArray pipelined;
    for (int i = 0; i < 64; ++i)
        pipelined += "GET /" + QByteArray(15 * 1024, 'p') + " HTTP/1.1\r\nHost: x\r\n\r\n";
    const auto open = [port] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        return fd;
    };
    // 64 connections at all times (a closed one is opened again, 256 in all) until each is
    // closed for good or the daemon has taken nothing from it for a second.
    struct Slot {
        int fd = -1;
        QElapsedTimer quiet;
    };
    std::vector<Slot> slots(64);
    int opened = 0;
    const auto settled = [&] {
        return std::all_of(slots.begin(), slots.end(), [&](const Slot& slot) {
            return slot.fd < 0 ? opened >= 256 : slot.quiet.elapsed() > 1000;
        });
    };
    for (QDeadlineTimer deadline(20000); !deadline.hasExpired() && !settled();
         QThread::msleep(10)) {
        for (Slot& slot : slots) {
            if (slot.fd < 0 && opened < 256) {
                slot.fd = open();
                slot.quiet.start();
                ++opened;
            }
            if (slot.fd < 0) continue;
            const ssize_t n = ::send(slot.fd, pipelined.constData(), size_t(pipelined.size()),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                slot.quiet.start();
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                ::close(slot.fd);
                slot.fd = -1;
            }
        }
    }
    ASSERT_TRUE(settled()) << "the flood did not settle in 20 s";

    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        QElapsedTimer clock;
        clock.start();
        const HttpReply reply =
            request("POST", port, QStringLiteral("/operator/get_public_key"), "{}", 3000, token);
        const qint64 answeredMs = clock.elapsed();
        EXPECT_EQ(reply.status, 200) << reply.body.constData();
        EXPECT_LT(answeredMs, 1000);
    }
    for (const Slot& slot : slots)
        if (slot.fd >= 0) ::close(slot.fd);
}
