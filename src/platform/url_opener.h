#pragma once

#include <QUrl>

// Opens links with the desktop's handlers.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool canOpen(const QUrl& url) = 0;
    virtual bool open(const QUrl& url) = 0;

    static UrlOpener& instance();
    static void setInstance(UrlOpener* opener);
};

// QDesktopServices; for app schemes (tg:, twitter:) "can open" asks xdg-mime for a handler.
class DesktopUrlOpener : public UrlOpener {
public:
    bool canOpen(const QUrl& url) override;
    bool open(const QUrl& url) override;
};
