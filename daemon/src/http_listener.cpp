#include "http_listener.h"

#include <QUrl>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <limits>
#include <list>

namespace ombrix::daemon {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

class Session;

constexpr std::size_t kDrainBytes = 1024 * 1024;
constexpr std::chrono::milliseconds kDrainTime{2000};
constexpr std::chrono::milliseconds kAcceptRetry{100};

} // namespace

struct HttpListener::Core {
    Core(QObject* answerContext, Limits connectionLimits, Screen screenHead, Handler handleRequest,
         Refused tellRefused)
        : context(answerContext), limits(connectionLimits), screen(std::move(screenHead)),
          handler(std::move(handleRequest)), refused(std::move(tellRefused)) {}

    QObject* context; // outlives the listener
    Limits limits;
    Screen screen;
    Handler handler;
    Refused refused;
    std::weak_ptr<Core> self;
    // Open connections in the order they came; only the listener's thread touches it. Kept
    // past the io_context, whose end destroys the sessions that remove themselves from it.
    std::list<Session*> open;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer retry{io};

    void accept();
    void admit(tcp::socket socket);
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    enum class State { Reading, Handling, Writing, Closing };

    Session(tcp::socket socket, HttpListener::Core& core)
        : m_core(core), m_stream(std::move(socket)) {
        m_slot = m_core.open.insert(m_core.open.end(), this);
    }
    ~Session() { unlist(); }

    State state() const { return m_state; }
    // Whether a request of this connection passed the screen (it carried the token).
    bool trusted() const { return m_trusted; }

    void start() { readRequest(); }

    // Closed to make room for a newer connection.
    void evict() {
        m_core.refused(0, "closed for a newer connection");
        closeNow();
    }

    // From the context's thread, through the io_context.
    void answer(HttpAnswer answer) {
        m_self.reset();
        if (m_state != State::Handling) return;
        write(std::move(answer), !m_keepAlive);
    }

    // The io_context is ending: nothing more will be answered.
    void abandon() { m_self.reset(); }

private:
    void readRequest() {
        m_state = State::Reading;
        m_parser.emplace();
        m_parser->header_limit(m_core.limits.maxHeader);
        // The body's limit is set once the header has been judged (this Beast takes no limit
        // at all for a limit that every length exceeds).
        m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        m_requestStart = Clock::now();
        m_stream.expires_after(m_core.limits.idle);
        http::async_read_header(
            m_stream, m_buffer, *m_parser,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(beast::error_code ec) {
        if (m_state != State::Reading) return;
        if (ec) return readFailed(ec);
        const auto& request = m_parser->get();
        m_keepAlive = request.keep_alive();
        m_version = request.version();
        HttpRequestHead head;
        head.method =
            QByteArray(request.method_string().data(), qsizetype(request.method_string().size()));
        const auto target = request.target();
        const QByteArray raw(target.data(), qsizetype(target.size()));
        const qsizetype query = raw.indexOf('?');
        head.path = QUrl::fromPercentEncoding(query < 0 ? raw : raw.left(query));
        const auto authorization = request[http::field::authorization];
        head.authorization = QByteArray(authorization.data(), qsizetype(authorization.size()));

        // A refused request closes its connection: requests pipelined behind it are never read,
        // so nobody holds a connection busy with answers they do not take.
        if (std::optional<HttpAnswer> refusal = m_core.screen(head))
            return write(std::move(*refusal), true);
        m_trusted = true;
        if (m_parser->content_length() && *m_parser->content_length() > m_core.limits.maxBody) {
            m_core.refused(413, "body too large");
            return write(plain(413, "request body too large"), true);
        }
        m_head = std::move(head);
        if (m_parser->is_done()) return dispatch();
        m_parser->body_limit(m_core.limits.maxBody);
        m_stream.expires_at(m_requestStart + m_core.limits.request);
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             self->onBody(error);
                         });
    }

    void onBody(beast::error_code ec) {
        if (m_state != State::Reading) return;
        if (ec) return readFailed(ec);
        dispatch();
    }

    void readFailed(beast::error_code ec) {
        if (ec == http::error::header_limit) {
            m_core.refused(431, "header too large");
            return write(plain(431, "request header too large"), true);
        }
        if (ec == http::error::body_limit) {
            m_core.refused(413, "body too large");
            return write(plain(413, "request body too large"), true);
        }
        if (ec == beast::error::timeout) {
            // An idle connection between requests ends quietly; a request cut short does not.
            if (m_parser && m_parser->got_some()) m_core.refused(0, "request not whole in time");
            return closeNow();
        }
        static const auto& httpErrors = beast::error_code(http::error::bad_target).category();
        if (ec == http::error::partial_message) {
            m_core.refused(0, "request cut short");
            return closeNow();
        }
        if (ec.category() == httpErrors && ec != http::error::end_of_stream) {
            m_core.refused(400, "malformed request");
            return write(plain(400, "malformed request"), true);
        }
        closeNow();
    }

    void dispatch() {
        m_state = State::Handling;
        m_stream.expires_never();
        m_self = shared_from_this();
        QByteArray body = QByteArray::fromStdString(m_parser->get().body());
        m_parser.reset();
        std::weak_ptr<HttpListener::Core> core = m_core.self;
        std::weak_ptr<Session> session = weak_from_this();
        QMetaObject::invokeMethod(
            m_core.context,
            [core, session, head = m_head, body = std::move(body)]() mutable {
                const std::shared_ptr<HttpListener::Core> alive = core.lock();
                if (!alive) return;
                alive->handler(head, std::move(body), [core, session](HttpAnswer answer) {
                    const std::shared_ptr<HttpListener::Core> still = core.lock();
                    if (!still) return;
                    asio::post(still->io, [session, answer = std::move(answer)]() mutable {
                        if (const std::shared_ptr<Session> s = session.lock())
                            s->answer(std::move(answer));
                    });
                });
            },
            Qt::QueuedConnection);
    }

    static HttpAnswer plain(int status, const char* text) {
        return {status, QByteArrayLiteral("text/plain"), QByteArray(text) + '\n', {}};
    }

    void write(HttpAnswer answer, bool close) {
        m_state = State::Writing;
        auto response = std::make_shared<http::response<http::string_body>>(
            http::int_to_status(unsigned(answer.status)), m_version ? m_version : 11);
        if (!answer.contentType.isEmpty())
            response->set(http::field::content_type, answer.contentType.toStdString());
        for (const auto& [name, value] : answer.headers)
            response->set(name.toStdString(), value.toStdString());
        response->body() = answer.body.toStdString();
        response->keep_alive(!close);
        response->prepare_payload();
        // A refused request's body is still coming: it is drained a little, not read.
        const bool unread = m_parser && !m_parser->is_done();
        m_stream.expires_after(m_core.limits.write);
        http::async_write(m_stream, *response,
                          [self = shared_from_this(), response, close, unread](beast::error_code ec,
                                                                               std::size_t) {
                              if (ec) return self->closeNow();
                              if (!close) return self->readRequest();
                              self->linger(unread);
                          });
    }

    // Closes after the answer without resetting it away: the peer's unread bytes are
    // drained for a short while first, so the answer reaches it.
    void linger(bool unread) {
        m_state = State::Closing;
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        if (!unread && m_buffer.size() == 0) {
            m_drainLeft = 0;
        } else {
            m_drainLeft = kDrainBytes;
        }
        m_stream.expires_after(kDrainTime);
        drain();
    }

    void drain() {
        m_buffer.clear();
        m_stream.async_read_some(m_buffer.prepare(16 * 1024),
                                 [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                     if (ec || n >= self->m_drainLeft) return self->closeNow();
                                     self->m_drainLeft -= n;
                                     self->drain();
                                 });
    }

    void closeNow() {
        m_state = State::Closing;
        unlist();
        beast::error_code ignored;
        m_stream.socket().close(ignored);
    }

    void unlist() {
        if (m_listed) m_core.open.erase(m_slot);
        m_listed = false;
    }

    HttpListener::Core& m_core;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    HttpRequestHead m_head;
    State m_state = State::Reading;
    Clock::time_point m_requestStart;
    unsigned m_version = 11;
    bool m_keepAlive = false;
    bool m_trusted = false;
    std::size_t m_drainLeft = 0;
    // Held while the context's thread handles the request: nothing on the io_context does.
    std::shared_ptr<Session> m_self;
    std::list<Session*>::iterator m_slot;
    bool m_listed = true;
};

} // namespace

void HttpListener::Core::accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (ec) {
            // Out of descriptors and the like: try again shortly instead of spinning.
            retry.expires_after(kAcceptRetry);
            retry.async_wait([this](beast::error_code waited) {
                if (!waited) accept();
            });
            return;
        }
        admit(std::move(socket));
        accept();
    });
}

void HttpListener::Core::admit(tcp::socket socket) {
    if (int(open.size()) >= limits.maxConnections) {
        // A connection that never carried the token goes first, whatever it is doing (even
        // writing an answer its peer does not read); then one of the owner's that waits idle.
        Session* oldest = nullptr;
        for (Session* session : open) {
            if (!session->trusted()) {
                oldest = session;
                break;
            }
        }
        for (auto it = open.begin(); !oldest && it != open.end(); ++it) {
            if ((*it)->state() == Session::State::Reading ||
                (*it)->state() == Session::State::Closing)
                oldest = *it;
        }
        if (!oldest) {
            refused(0, "closed: every connection busy");
            beast::error_code ignored;
            socket.close(ignored);
            return;
        }
        oldest->evict();
    }
    std::make_shared<Session>(std::move(socket), *this)->start();
}

HttpListener::HttpListener(QObject* context, Limits limits, Screen screen, Handler handler,
                           Refused refused)
    : m_core(std::make_shared<Core>(context, limits, std::move(screen), std::move(handler),
                                    std::move(refused))) {
    m_core->self = m_core;
}

HttpListener::~HttpListener() {
    m_core->io.stop();
    if (m_thread.joinable()) m_thread.join();
    // Sessions waiting for an answer hold themselves; let them go with the io_context.
    std::list<Session*> open = m_core->open;
    for (Session* session : open)
        session->abandon();
}

bool HttpListener::serve(int listeningSocket) {
    beast::error_code ec;
    m_core->acceptor.assign(tcp::v4(), listeningSocket, ec);
    if (ec) return false;
    m_core->accept();
    m_thread = std::thread([core = m_core.get()] { core->io.run(); });
    return true;
}

} // namespace ombrix::daemon
