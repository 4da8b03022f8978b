#pragma once

#include <QUrl>
#include <qcoro/qcorotask.h>

// Opens links with the desktop's handlers.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Asynchronous: finding an app's handler runs a program, and the UI must not wait on it.
    virtual QCoro::Task<bool> canOpen(QUrl url) = 0;
    virtual bool open(const QUrl& url) = 0;

    static UrlOpener& instance();
    static void setInstance(UrlOpener* opener);
};

// QDesktopServices; for app schemes (tg:, twitter:) "can open" asks xdg-mime for a handler
// through the process runner.
class DesktopUrlOpener : public UrlOpener {
public:
    QCoro::Task<bool> canOpen(QUrl url) override;
    bool open(const QUrl& url) override;
};
