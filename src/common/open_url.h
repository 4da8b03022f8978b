#pragma once

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

class UrlLaunchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens outside links with the desktop's handlers, without ever blocking the UI thread.
class OpenUrl {
public:
    // Fails with UrlLaunchError("Could not launch " + url) when nothing can open it.
    static QCoro::Task<> openBrowser(QString url);
    // The Telegram app when one is installed, else the channel's web page.
    static QCoro::Task<> openTelegram();
    // The X app when one is installed, else the account's web page.
    static QCoro::Task<> openTwitter();

    // Runs an opening; one that fails is logged and shows nothing.
    static QCoro::Task<> openOrLog(std::function<QCoro::Task<>()> opening);
};
