#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

// A reply that arrived, whatever its status.
struct HttpResponse {
    QUrl url;
    int statusCode = 0;
    QString reasonPhrase;
    QByteArray body;
    // The decoded body (see JsonText::decode).
    QVariant data;
};
