/*
 * Turns a route name into a newly created screen. Names whose screen needs an argument are handled
 * first in generateRoute, which checks and converts it; the rest are looked up in a table of
 * builders, where the argument is ignored.
 */
#include "routing/route.h"

#include "common/navigator.h"
#include "ui/screens/home/home_screen.h"
#include "ui/screens/login/login_screen.h"
#include "ui/screens/logs/init_setup_error_screen.h"
#include "ui/screens/root/init_operator_screen.h"
#include "ui/screens/root/welcome_screen.h"
#include "ui/screens/test/api_test_screen.h"
#include "ui/screens/wallet/init_wallet_screen.h"

#include <QMap>
#include <functional>

namespace {

using Builder = std::function<QWidget*()>;

const QMap<QString, Builder>& routers() {
    // Built on the first call and then reused. It holds builders, not widgets, so each lookup
    // creates a new screen.
    static const QMap<QString, Builder> table{
        {Routes::welcome, [] { return new WelcomeScreen; }},
        {Routes::initOperator, [] { return new InitOperatorScreen; }},
        {Routes::apiTest, [] { return new ApiTestScreen; }},
        {Routes::login, [] { return new LoginScreen; }},
    };
    return table;
}

// A wrong argument type is a programming error.
void expect(const QVariant& argument, QMetaType::Type type, const QString& route) {
    // Q_ASSERT_X vanishes in release builds, where a wrong type goes on to QVariant's conversion.
    // The void casts below then keep the parameters from counting as unused.
    Q_ASSERT_X(argument.metaType().id() == type, "AppRouters", qPrintable(route));
    (void)argument, (void)type, (void)route;
}

} // namespace

QWidget* AppRouters::generateRoute(const QString& name, const QVariant& argument) {
    if (name == Routes::errorLogs) {
        expect(argument, QMetaType::QString, name);
        return new InitSetupErrorScreen(argument.toString());
    }
    if (name == Routes::home) {
        expect(argument, QMetaType::Bool, name);
        return new HomeScreen(argument.toBool());
    }
    if (name == Routes::initWallet) {
        expect(argument, QMetaType::QVariantMap, name);
        return new InitWalletScreen(argument.toMap());
    }
    const auto it = routers().constFind(name);
    // An unknown name gives nullptr, so callers must check before using the widget.
    return it == routers().cend() ? nullptr : (*it)();
}
