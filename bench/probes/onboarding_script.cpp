/*
 * Drives the application's window through onboarding from a repeating timer, then measures memory
 * and processor use on the dashboard. Each tick looks for what the current step needs and, if it
 * is not there yet, leaves it to a later tick, so the event loop is never held up waiting. A last,
 * optional step sends one query to a hostile bridge and records the peak after it. Every way out
 * stops the timer and ends the event loop with a status.
 */
#include "onboarding_script.h"
#include "proc_status.h"

#include "common/detached.h"
#include "common/navigator.h"
#include "main/my_app.h"
#include "network/apis/bridge_api_service.h"
#include "network/http/http_util.h"
#include "ui/widgets/route_stack.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

// User and system time of this process with all its threads; child processes are not included.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void figure(const char* name, double value) {
    std::printf("%s %.3f\n", name, value);
    std::fflush(stdout);
}

} // namespace

// As a child of the window, the script is deleted with it.
OnboardingScript::OnboardingScript(MyApp& window, Settings settings)
    : QObject(&window), m_window(window), m_settings(std::move(settings)) {
    m_clock.start();
    m_timer.callOnTimeout(this, &OnboardingScript::tick);
    m_timer.start(100);
}

QString OnboardingScript::topRoute() const {
    const QStringList names = m_window.routes()->routeNames();
    return names.isEmpty() ? QString() : names.last();
}

template <typename T> T* OnboardingScript::find(const QString& name) const {
    // A hidden widget counts as absent, so a step does not act on a screen before it shows.
    T* widget = m_window.findChild<T*>(name);
    return widget && widget->isVisible() ? widget : nullptr;
}

void OnboardingScript::advance(Step next, const QString& what) {
    std::fprintf(stderr, "%7.1f s  %s  (peak %lld kB)\n", m_clock.elapsed() / 1000.0,
                 qPrintable(what), procStatusKb("VmHWM"));
    // The next step first runs on a later tick. tick() compares steps with <, so the onboarding
    // steps must stay ahead of Dashboard in the enum.
    m_step = next;
}

void OnboardingScript::tick() {
    // Where the peak grows, with the screen it grew on.
    const qint64 peak = procStatusKb("VmHWM");
    // Reports only growth of more than 2048 kB since the last report: after 100,000 kB, 102,048
    // stays silent and 102,049 is printed.
    if (peak > m_lastPeakKb + 2048) {
        std::fprintf(stderr, "%7.1f s  peak %lld kB on %s\n", m_clock.elapsed() / 1000.0, peak,
                     qPrintable(topRoute()));
        m_lastPeakKb = peak;
    }
    // Onboarding has its own time limit; the dashboard's time and the hostile call come after.
    if (m_step < Step::Dashboard &&
        m_clock.elapsed() > qint64(m_settings.onboardingTimeoutSeconds) * 1000) {
        std::fprintf(stderr, "onboarding stopped at step %d on route %s\n", int(m_step),
                     qPrintable(m_window.routes()->routeNames().join(QLatin1Char(','))));
        finish(1);
        return;
    }

    switch (m_step) {
    case Step::Login:
        if (auto* input = topRoute() == Routes::login ? find<QLineEdit>("codeInput") : nullptr) {
            input->setFocus();
            QTest::keyClicks(input, m_settings.invitationCode);
            advance(Step::Wallet, QStringLiteral("invitation code typed"));
        }
        break;
    case Step::Wallet:
        if (topRoute() == Routes::initWallet) {
            auto* risk = find<QCheckBox>("riskCheckBox");
            auto* exportKeys = find<QPushButton>("exportKeysButton");
            // Both widgets must be there before either is clicked. Otherwise the box would be
            // ticked on this tick and unticked by the retry.
            if (!risk || !exportKeys) break;
            QTest::mouseClick(risk, Qt::LeftButton);
            QTest::mouseClick(exportKeys, Qt::LeftButton);
            advance(Step::Phrase, QStringLiteral("wallet created"));
        }
        break;
    case Step::Phrase:
        if (auto* copy = find<QLabel>("mnemonicCopy")) {
            QTest::mouseClick(copy, Qt::LeftButton);
            advance(Step::Home, QStringLiteral("phrase copied, registering"));
        }
        break;
    case Step::Home:
        if (topRoute() == Routes::home) {
            figure("onboarding_peak_kb", double(procStatusKb("VmHWM")));
            m_dashboardStartMs = m_clock.elapsed();
            advance(Step::Dashboard, QStringLiteral("on the dashboard"));
        }
        break;
    case Step::Dashboard: {
        const qint64 onDashboardMs = m_clock.elapsed() - m_dashboardStartMs;
        // With 60 s on the dashboard and 20 s idle, the idle span starts at 40,000 ms. The idle
        // time must not exceed the dashboard time, or the span would be shorter than the divisor
        // used below.
        const qint64 idleFromMs =
            qint64(m_settings.dashboardSeconds - m_settings.idleSeconds) * 1000;
        // A negative start value means that the idle span has not begun.
        if (onDashboardMs >= idleFromMs && m_idleCpuStart < 0) {
            m_idleCpuStart = cpuSeconds();
            // From here on only the pollers run: sample less often than they do.
            m_timer.setInterval(5000);
        }
        // Sampling comes before the end check, so even a span that begins and ends on one tick has
        // a sample for the median.
        if (m_idleCpuStart >= 0) m_idleRssKb.append(procStatusKb("VmRSS"));
        if (onDashboardMs >= qint64(m_settings.dashboardSeconds) * 1000) {
            const double busy = cpuSeconds() - m_idleCpuStart;
            std::sort(m_idleRssKb.begin(), m_idleRssKb.end());
            figure("dashboard_peak_kb", double(procStatusKb("VmHWM")));
            // The middle of the sorted samples, so a brief spike does not move it; with 4 samples
            // it is the third smallest.
            figure("dashboard_steady_kb", double(m_idleRssKb.at(m_idleRssKb.size() / 2)));
            // Percent of one core: 0.6 s of processor time over 20 s gives 3.
            figure("idle_cpu_percent", 100.0 * busy / m_settings.idleSeconds);
            if (m_settings.hostileBridgeUrl.isEmpty()) {
                finish(0);
                break;
            }
            askHostileBridge();
            advance(Step::Hostile, QStringLiteral("asking the hostile bridge"));
        }
        break;
    }
    case Step::Hostile:
        if (m_hostileDone) {
            figure("hostile_peak_kb", double(procStatusKb("VmHWM")));
            finish(0);
        } else if (m_clock.elapsed() - m_hostileStartMs > 120000) {
            std::fprintf(stderr, "the hostile bridge's reply never ended\n");
            finish(1);
        }
        break;
    }
}

void OnboardingScript::askHostileBridge() {
    // Back from the 5 s idle interval, so the reply's end is noticed soon.
    m_timer.setInterval(100);
    m_hostileStartMs = m_clock.elapsed();
    // The bridge client reads its settings anew once dropped.
    qputenv("OMBRIX_BRIDGE_URL", m_settings.hostileBridgeUrl.toUtf8());
    HttpUtil::resetForTests();
    // The pointer is a parameter and not a capture: parameters are kept in the coroutine's frame,
    // while captures would die with the temporary lambda at the first suspension.
    startDetached([](QPointer<OnboardingScript> script) -> QCoro::Task<> {
        BridgeApiService bridge;
        co_await bridge.queryOperatorInfo();
        // The script may have been deleted during the wait.
        if (script) script->m_hostileDone = true;
    }(QPointer<OnboardingScript>(this)));
}

void OnboardingScript::finish(int status) {
    // Stopped first, so no further tick can act while the loop is ending.
    m_timer.stop();
    QCoreApplication::exit(status);
}
