#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// Route names of the screen stack.
namespace Routes {
inline const QString welcome = QStringLiteral("/");
inline const QString login = QStringLiteral("Login");
inline const QString initOperator = QStringLiteral("initOperator");
inline const QString initWallet = QStringLiteral("initWallet");
inline const QString home = QStringLiteral("Home");
inline const QString errorLogs = QStringLiteral("errorLogs");
// Developer screen; nothing navigates to it.
inline const QString apiTest = QStringLiteral("apiTest");
} // namespace Routes

// The root screen stack as code without a screen of its own sees it.
class Navigator {
public:
    virtual ~Navigator() = default;
    virtual void pushNamed(const QString& name, const QVariant& argument = {}) = 0;
    // Replaces the whole stack (dialogs included) by one route.
    virtual void replaceAllNamed(const QString& name, const QVariant& argument = {}) = 0;
    // Removes the top route or dialog.
    virtual void pop() = 0;
    // Route and dialog names, bottom first; empty where the stack keeps none.
    virtual QStringList routeNames() const { return {}; }
};

// Process-wide handle to the root stack; empty until the application object attaches it.
class NavigatorKey {
public:
    Navigator* currentState() const { return m_navigator; }
    void attach(Navigator* navigator) { m_navigator = navigator; }

private:
    Navigator* m_navigator = nullptr;
};

extern NavigatorKey navigatorKey;

// Closes the top route or dialog through navigatorKey; nothing happens without a navigator.
void closeTopRoute();
