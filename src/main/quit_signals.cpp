/*
 * Turns termination signals into a Qt signal: the handler writes the number into a socket pair,
 * and the notifier at the other end has drain() emit it from the event loop. The pair is shared by
 * the whole file because a handler receives no object, so the code relies on one QuitSignals at a
 * time.
 */
#include "main/quit_signals.h"

#include "platform/logging.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};
int pair[2] = {-1, -1};

extern "C" void onSignal(int signal) {
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char number = char(signal);
    // Async-signal-safe; a full pair already holds a quit to be heard.
    [[maybe_unused]] const ssize_t written = ::write(pair[0], &number, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) {
        qCWarning(lcUi) << "no socket pair for signals: they end the application as before";
        pair[0] = pair[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(pair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::drain);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : handled)
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    // Default handling returns before the pair closes, so onSignal is not left installed with a
    // closed descriptor.
    for (int signal : handled)
        std::signal(signal, SIG_DFL);
    delete m_notifier;
    for (int& end : pair) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

void QuitSignals::drain() {
    char numbers[16];
    ssize_t got;
    // Reads until the non-blocking socket is empty, as one wake-up can cover several signals.
    while ((got = ::read(pair[1], numbers, sizeof numbers)) > 0)
        for (ssize_t i = 0; i < got; ++i) {
            qCInfo(lcUi) << "signal" << int(numbers[i]) << "received: quitting";
            Q_EMIT received(int(numbers[i]));
        }
}
