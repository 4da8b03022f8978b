// The history panel expanded on a reply of N pending deposits (the argument; 20000 if none),
// offscreen. Prints "name value" lines: the time from the daemon's reply to the expanded
// panel's first frame that shows the rows, the RSS that adds, and the slowest of the frames
// that page through the list to its end. The daemon is a forked process of its own, so its
// memory and work are not counted; it answers with the reference daemon's task members.
#include "main/memory_settings.h"
#include "main/my_app.h"
#include "proc_status.h"
#include "ui/screens/home/subs/history_widget.h"
#include "ui/ui_utils/theme.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void figure(const char* name, double value) {
    std::printf("%s %.3f\n", name, value);
    std::fflush(stdout);
}

QByteArray daemonData(const QByteArray& data) {
    return R"({"status":true,"message":"ok","code":0,"data":)" + data + "}";
}

// The reference daemon's members for each task, with distinct hashes and times.
QByteArray taskList(int count) {
    QByteArray tasks = "[";
    for (int i = 0; i < count; ++i) {
        if (i) tasks += ',';
        const QByteArray hash = QByteArray::number(0x10000000 + i, 16).repeated(8);
        const QByteArray time = QStringLiteral("2024-05-%1T%2:%3:00Z")
                                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                    .arg(i % 24, 2, 10, QLatin1Char('0'))
                                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                                    .toLatin1();
        tasks += R"({"task_id":")" + QByteArray::number(i) + R"(","kind":"pegin","amount":)" +
                 QByteArray::number(100000 + i) + R"(,"tx_hash":")" + hash + R"(","created_at":")" +
                 time + R"(","updated_at":")" + time + R"(","step":1,"steps":3})";
    }
    return R"({"tasks":)" + tasks + "]}";
}

// Writes all of data to a blocking socket.
void writeAll(int fd, const QByteArray& data) {
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n <= 0) return;
        done += n;
    }
}

// The daemon, on plain sockets so that nothing of it runs between the reply's first byte and
// the client's reading: the first task list is empty (the panel loads one while collapsed),
// the next holds count tasks. Writes its port, then the time each list reply starts, to out.
int serve(int count, int out) {
    // Whole responses, made before any request comes.
    const auto response = [](const QByteArray& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
               "Content-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    const QByteArray empty = response(daemonData(R"({"tasks":[]})"));
    const QByteArray full = response(daemonData(taskList(count)));
    const QByteArray stats =
        response(daemonData(R"({"pending":{"pegin_count":0,"pegout_count":0}})"));
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 1;
    writeAll(out, "port " + QByteArray::number(ntohs(address.sin_port)) + '\n');

    // Every open connection with what it has sent so far; one request each (Connection: close).
    std::map<int, QByteArray> pending;
    int lists = 0;
    for (;;) {
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        for (const auto& [fd, request] : pending)
            fds.push_back({fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) return 1;
        if (fds[0].revents) pending[::accept(listener, nullptr, nullptr)];
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            const int fd = fds[i].fd;
            char buffer[4096];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            QByteArray& request = pending[fd];
            if (got > 0) request.append(buffer, got);
            const qsizetype headEnd = request.indexOf("\r\n\r\n");
            if (got > 0 && headEnd < 0) continue;
            if (got > 0) {
                const qsizetype at = request.toLower().indexOf("content-length:");
                const qsizetype bodySize =
                    at < 0 ? 0
                           : request.mid(at + 15, request.indexOf('\r', at) - at - 15)
                                 .trimmed()
                                 .toLongLong();
                if (request.size() < headEnd + 4 + bodySize) continue;
                const QByteArray path = request.split(' ').value(1);
                const QByteArray* reply = &stats;
                if (path == "/operator/pending_pegin_tasks") {
                    const qint64 now = monotonicNs();
                    reply = lists == 0 ? &empty : &full;
                    writeAll(out, "reply " + QByteArray::number(lists++) + ' ' +
                                      QByteArray::number(now) + '\n');
                }
                writeAll(fd, *reply);
            }
            ::close(fd);
            pending.erase(fd);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return 1;
    const pid_t daemon = fork();
    if (daemon < 0) return 1;
    if (daemon == 0) {
        // It ends with the probe, however the probe ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(pipeFds[0]);
        return serve(count, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    QByteArray fromDaemon;
    const auto readLine = [&]() -> QByteArray {
        for (;;) {
            const qsizetype end = fromDaemon.indexOf('\n');
            if (end >= 0) {
                const QByteArray line = fromDaemon.left(end);
                fromDaemon.remove(0, end + 1);
                return line;
            }
            // The application's own requests go out meanwhile, once it runs.
            if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            pollfd ready{pipeFds[0], POLLIN, 0};
            if (::poll(&ready, 1, 10) <= 0) continue;
            char buffer[256];
            const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
            if (got <= 0) return {};
            fromDaemon.append(buffer, got);
        }
    };
    const QByteArray port = readLine();
    if (!port.startsWith("port ")) return 1;
    qputenv("OMBRIX_OPERATOR_PORT", port.mid(5));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    int status = 1;
    {
        applyMemorySettings();
        QApplication app(argc, argv);
        MyApp::setUpApplication();
        QWidget window;
        Theme::setRole(&window, "window");
        auto* panel = new HistoryWidgetWidget({}, &window);
        window.resize(MyApp::windowSize);
        window.show();
        auto* table = panel->findChild<QTableView*>(QStringLiteral("historyList"));

        // The collapsed panel's own load answered and shown, the window settled.
        if (!readLine().startsWith("reply 0")) return 1;
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const qint64 rssBefore = procStatusKb("VmRSS");

        bool framed = false;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        deadline.start(60000);
        struct FrameWatch : QObject {
            std::function<void()> onFrame;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint && onFrame) onFrame();
                return false;
            }
        } watch;
        watch.onFrame = [&] {
            if (framed || table->model()->rowCount() == 0) return;
            framed = true;
            // Queued: the frame is painted and flushed before the clock is read.
            QMetaObject::invokeMethod(
                &watch,
                [&] {
                    const qint64 end = monotonicNs();
                    const QByteArray reply = readLine();
                    const qint64 start = reply.split(' ').value(2).toLongLong();
                    figure("open_ms", double(end - start) / 1e6);
                    figure("open_added_kb", double(procStatusKb("VmRSS") - rssBefore));
                    figure("rows", table->model()->rowCount());
                    QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
        };
        table->viewport()->installEventFilter(&watch);
        QTest::mouseClick(panel->findChild<QWidget*>(QStringLiteral("historyArrow")),
                          Qt::LeftButton);
        status = QCoreApplication::exec();
        table->viewport()->removeEventFilter(&watch);

        if (status == 0) {
            // Page through the list to its end, one synchronous frame each.
            QScrollBar* bar = table->verticalScrollBar();
            constexpr int steps = 200;
            qint64 slowestNs = 0;
            for (int i = 0; i <= steps; ++i) {
                bar->setValue(int(qint64(bar->maximum()) * i / steps));
                const qint64 start = monotonicNs();
                table->viewport()->repaint();
                slowestNs = std::max(slowestNs, monotonicNs() - start);
            }
            figure("scroll_frame_ms", double(slowestNs) / 1e6);
            figure("peak_kb", double(procStatusKb("VmHWM")));
        }
    }
    ::kill(daemon, SIGTERM);
    waitpid(daemon, nullptr, 0);
    return status;
}
