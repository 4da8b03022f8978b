#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace ombrix::daemon {

struct HttpRequestHead {
    QByteArray method;        // as sent: "POST", "GET", ...
    QString path;             // the target's path, percent-decoded, without its query
    QByteArray authorization; // the Authorization header field, "" when absent
};

struct HttpAnswer {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // further header fields
};

// The daemon's HTTP on Boost.Beast, on a thread of its own: nothing another local account
// sends can make it read a large body, hold a connection for long, or take every connection.
// - the header is read first (at most maxHeader bytes): the screen may refuse the request on
//   it alone, and its body is then never read;
// - a Content-Length over maxBody, or a chunked body that grows past it, is answered 413;
// - a request must arrive whole within `request` of waiting for it, its header within
//   `idle` (a connection idle that long is closed);
// - at most maxConnections at once: a new connection closes the oldest one that never carried
//   the token, whatever it is doing (even writing an answer nobody reads), else the oldest that
//   waits for a request, so the owner's requests are served;
// - an answer must be taken within `write`.
// Every refused request's connection closes after its answer: nothing pipelined behind it is
// read.
class HttpListener {
public:
    struct Limits {
        std::size_t maxBody = 1024 * 1024;
        std::uint32_t maxHeader = 16 * 1024;
        std::chrono::milliseconds idle{5000};
        std::chrono::milliseconds request{10000};
        std::chrono::milliseconds write{10000};
        int maxConnections = 64;
    };

    // On the listener's thread, with the head alone: an answer refuses the request.
    using Screen = std::function<std::optional<HttpAnswer>(const HttpRequestHead&)>;
    // Sends the answer; from the context's thread, at most once.
    using Reply = std::function<void(HttpAnswer)>;
    // On the context's thread, with the whole request; a reply never given leaves the request
    // unanswered.
    using Handler = std::function<void(const HttpRequestHead&, QByteArray body, Reply reply)>;
    // On the listener's thread: what the listener refused or closed itself (a status, or 0 for
    // a closed connection, and a fixed reason).
    using Refused = std::function<void(int status, const char* reason)>;

    HttpListener(QObject* context, Limits limits, Screen screen, Handler handler, Refused refused);
    ~HttpListener();
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    // Takes over a bound, listening IPv4 socket and serves it. False when it cannot.
    bool serve(int listeningSocket);

    struct Core; // the io_context and the connections, in the source file

private:
    std::shared_ptr<Core> m_core; // shared only with weak references held by replies
    std::thread m_thread;
};

} // namespace ombrix::daemon
