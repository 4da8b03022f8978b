#pragma once

#include <QString>
#include <QVariant>

#include <stdexcept>

// An error reply from the other side of a method channel.
class PlatformException : public std::runtime_error {
public:
    PlatformException(QString errorCode, QString errorMessage, QVariant errorDetails = {})
        : std::runtime_error(
              ("PlatformException(" + errorCode + ", " + errorMessage + ")").toStdString()),
          code(std::move(errorCode)), message(std::move(errorMessage)),
          details(std::move(errorDetails)) {}

    QString code;
    QString message;
    QVariant details;
};

// Nobody handles the channel, or its handler does not know the method.
class MissingPluginException : public std::runtime_error {
public:
    MissingPluginException(const QString& method, const QString& channel)
        : std::runtime_error(("MissingPluginException(No implementation found for method " +
                              method + " on channel " + channel + ")")
                                 .toStdString()) {}
};
