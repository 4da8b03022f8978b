#include "common/secret_clipboard.h"

#include "platform/scheduler.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace {

// What put() placed; the clipboard deletes it once anything else is copied, here or (on X11)
// in another application.
QPointer<QMimeData>& placed() {
    static QPointer<QMimeData> mime;
    return mime;
}

} // namespace

void SecretClipboard::put(const QString& text) {
    auto* mime = new QMimeData;
    mime->setText(text);
    mime->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(mime);
    placed() = mime;
    static const bool clearedAtQuit = QObject::connect(
        QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &SecretClipboard::clear);
    Q_UNUSED(clearedAtQuit);
    // Nothing fires once the text is replaced: the timer goes with it.
    Scheduler::instance().singleShot(clearAfterMs, mime, &SecretClipboard::clear);
}

void SecretClipboard::clear() {
    const QPointer<QMimeData> mime = std::exchange(placed(), nullptr);
    if (!mime) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->mimeData() == mime) clipboard->clear();
}
