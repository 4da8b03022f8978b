// The application from its first start to the dashboard, driven as a new operator would;
// the invitation code comes from OMBRIX_BENCH_INVITATION_CODE. scripts/bench runs it against
// the devnet, a private keyring and a display.
#include "main/launcher.h"
#include "main/start_application.h"
#include "onboarding_script.h"

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    OnboardingScript::Settings settings;
    settings.invitationCode = qEnvironmentVariable("OMBRIX_BENCH_INVITATION_CODE");
    if (const int seconds = qEnvironmentVariableIntValue("OMBRIX_BENCH_DASHBOARD_SECONDS"))
        settings.dashboardSeconds = seconds;
    if (const int seconds = qEnvironmentVariableIntValue("OMBRIX_BENCH_IDLE_SECONDS"))
        settings.idleSeconds = seconds;
    settings.idleSeconds = std::min(settings.idleSeconds, settings.dashboardSeconds);
    settings.hostileBridgeUrl = qEnvironmentVariable("OMBRIX_BENCH_HOSTILE_BRIDGE_URL");
    if (settings.invitationCode.size() != 6) {
        std::fprintf(stderr, "OMBRIX_BENCH_INVITATION_CODE must hold a six-character code\n");
        return 2;
    }
    LaunchHooks hooks;
    hooks.start = [&settings](QWidget& window) {
        new OnboardingScript(startApplication(window), settings);
    };
    return launch(argc, argv, hooks);
}
