// The phrase leaves the clipboard 30 seconds after it was copied, at logout and at quit, unless
// something else has been copied since.
#include "common/common_info_helper.h"
#include "common/detached.h"
#include "common/secret_clipboard.h"
#include "core_fixture.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <xcb/xcb.h>

namespace {

const QString phrase =
    QStringLiteral("legal winner thank year wave sausage worth useful legal winner thank yellow");

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Another X client taking the clipboard, as another application copying something does.
class OtherClient {
public:
    // Opens a connection of its own, so the X server sees a client separate from Qt's. A selection
    // needs a window as its owner; this one is 1x1 and is never mapped, so nothing appears on
    // screen.
    OtherClient() : m_connection(xcb_connect(nullptr, nullptr)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // The 0 asks the server to create the atom if it does not exist yet, and 9 is the length
        // of the name "CLIPBOARD".
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, 9, "CLIPBOARD"), nullptr);
        m_clipboard = atom->atom;
        std::free(atom);
    }
    ~OtherClient() { xcb_disconnect(m_connection); }
    void takeClipboard() {
        xcb_set_selection_owner(m_connection, m_window, m_clipboard, XCB_CURRENT_TIME);
        // xcb only queues requests; without the flush the server might not hear of the new owner
        // while the test waits for Qt to notice.
        xcb_flush(m_connection);
    }
    bool ownsClipboard() const {
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr);
        // Compares with this client's window, so a clipboard without an owner or owned by Qt
        // counts as not ours. The reply may be null, which free() accepts.
        const bool owns = reply && reply->owner == m_window;
        std::free(reply);
        return owns;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0;
};

class SecretClipboardTest : public CoreFixture {
protected:
    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }
    static QString text() { return clipboard()->text(); }
};

TEST_F(SecretClipboardTest, AnotherApplicationsCopyIsLeftAlone) {
    if (!onX11()) GTEST_SKIP() << "needs an X display (the xcb run under Xvfb)";
    OtherClient other;
    SecretClipboard::put(phrase);
    ASSERT_TRUE(clipboard()->ownsClipboard());
    // Taken at the server's current time, which must be later than our copy's: a take in the
    // same millisecond is not seen as one.
    QTest::qWait(20);
    other.takeClipboard();
    QElapsedTimer clock;
    clock.start();
    // Qt learns of the loss from an event sent by the X server, so events must be processed until
    // it arrives. The limit of 5 seconds is real time, not the scheduler's.
    while (clipboard()->ownsClipboard() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(clipboard()->ownsClipboard());
    // Lets the timed clearing come due. It must not take the clipboard back from the other client,
    // not even to empty it.
    scheduler.advance(SecretClipboard::clearAfterMs);
    EXPECT_TRUE(other.ownsClipboard());
}

TEST_F(SecretClipboardTest, ThePhraseLeavesTheClipboardUnlessSomethingElseWasCopiedSince) {
    struct Row {
        const char* what;
        std::function<void()> tenSecondsLater;
        QString afterwards, at30s, at40s; // the clipboard's text ("": empty)
    };
    const QString other = QStringLiteral("tb1p copied address");
    // Times count from the first copy. Copying the phrase again at 10 s restarts the wait, so it
    // is still there at 30 s and gone at 40 s. Logout and quit empty the clipboard at once, at 10
    // s. The quit row only emits the signal, by name, so the test itself runs on.
    const Row rows[] = {
        {"nothing", {}, phrase, "", ""},
        {"the phrase copied again", [] { SecretClipboard::put(phrase); }, phrase, phrase, ""},
        {"something else copied", [&] { clipboard()->setText(other); }, other, other, other},
        {"logout", [] { startDetached(CommonInfoHelper::instance().logout()); }, "", "", ""},
        // Last: the application is told it quits.
        {"quit", [] { QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"); }, "",
         "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SecretClipboard::put(phrase);
        const QMimeData* copied = clipboard()->mimeData();
        ASSERT_TRUE(copied);
        EXPECT_EQ(copied->text(), phrase);
        // Clipboard managers that know this KDE hint leave the content out of their history.
        EXPECT_EQ(copied->data(QStringLiteral("x-kde-passwordManagerHint")), "secret");
        scheduler.advance(10000);
        if (row.tenSecondsLater) row.tenSecondsLater();
        EXPECT_EQ(text(), row.afterwards);
        // Stops one millisecond short of the limit: 10000 + 19999 = 29999 ms. The next step of 1
        // ms reaches 30000, so the two checks pin the exact moment.
        scheduler.advance(SecretClipboard::clearAfterMs - 10000 - 1);
        EXPECT_EQ(text(), row.afterwards) << "still there at 29.999 s";
        scheduler.advance(1);
        EXPECT_EQ(text(), row.at30s);
        scheduler.advance(10000);
        EXPECT_EQ(text(), row.at40s);
        // Not ours any more: nothing to hand to a clipboard manager at exit.
        if (onX11() && row.at40s.isEmpty()) {
            EXPECT_FALSE(clipboard()->ownsClipboard());
        }
        // Takes away what the row left behind, such as the other text, before the next row copies
        // the phrase.
        clipboard()->clear();
    }
}

} // namespace
