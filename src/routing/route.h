#pragma once

#include <QString>
#include <QVariant>

class QWidget;

// The route table: builds the screen of a route name. "Home" takes a bool, "initWallet" a
// map and "errorLogs" a text; the others take nothing. An unknown name gives nullptr.
class AppRouters {
public:
    static QWidget* generateRoute(const QString& name, const QVariant& argument);
};
