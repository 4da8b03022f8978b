#pragma once

#include <QString>
#include <stdexcept>

class UrlLaunchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens outside links with the desktop's handlers.
class OpenUrl {
public:
    // Throws UrlLaunchError("Could not launch " + url) when nothing can open it.
    static void openBrowser(const QString& url);
    // The Telegram app when one is installed, else the channel's web page.
    static void openTelegram();
    // The X app when one is installed, else the account's web page.
    static void openTwitter();
};
