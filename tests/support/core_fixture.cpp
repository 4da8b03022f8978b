/*
 * Points the process-wide seams at fakes that are members of the fixture, and detaches them in
 * TearDown before those members are destroyed. Held scripts are finished and shared pollers
 * stopped first, while the fakes they may call are still installed.
 */
#include "core_fixture.h"

#include "common/common_info_helper.h"
#include "common/operator_health.h"
#include "server/asset_paths.h"
#include "server/binary_server.h"
#include "server/session_hooks.h"
#include "server/timers/shared_pollers.h"

#include <QCoreApplication>
#include <unistd.h>

QString daemonKillCommand() {
    // The anchor and the closing group demand the whole executable path at the start of the
    // command line, so a longer path with the same beginning is left alone.
    return QStringLiteral("pkill -9 -U %1 -f ^%2( |$)")
        .arg(::getuid())
        .arg(BinaryServer::extendedRegexLiteral(BinaryServer::daemonExecutable()));
}

void CoreFixture::SetUp() {
    Scheduler::setInstance(&scheduler);
    ProcessRunner::setInstance(&processes);
    SecureStore::setInstance(&store);
    UrlOpener::setInstance(&urls);
    Toast::setPresenter(&toasts);
    navigatorKey.attach(&navigator);
    DesktopNotifier::setInstance(&notifications);
    CommonInfoHelper::instance() = CommonInfoHelper();
    OperatorHealth::instance().reset();
    SessionHooks::install();
}

void CoreFixture::TearDown() {
    // Run scripts still held end now, as after a logout, so no run outlives its test.
    CommonInfoHelper::instance().isLoggedOut = true;
    // Events run between releases, so a script held by resumed work is finished by a later pass.
    while (processes.finishHeld(ProcessResult{}))
        QCoreApplication::processEvents();
    SharedPollers::stopAll(); // class-wide timers must not outlive the test
    navigatorKey.attach(nullptr);
    DesktopNotifier::setInstance(nullptr);
    Toast::setPresenter(nullptr);
    UrlOpener::setInstance(nullptr);
    SecureStore::setInstance(nullptr);
    ProcessRunner::setInstance(nullptr);
    Scheduler::setInstance(nullptr);
    AssetPaths::setOverride({});
    CommonInfoHelper::instance() = CommonInfoHelper();
    OperatorHealth::instance().reset();
    SessionHooks::install();
}
