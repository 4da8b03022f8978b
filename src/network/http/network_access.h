#pragma once

class QNetworkAccessManager;

// The one network manager of the application, on the UI thread: every client's requests share
// its one HTTP thread and its connection pool, so no request costs a thread or a manager of its
// own. It follows no redirect: a 3xx reply reaches the caller, which fails the request, so a
// bearer token never travels to another origin.
class NetworkAccess {
public:
    static QNetworkAccessManager& manager();
};
