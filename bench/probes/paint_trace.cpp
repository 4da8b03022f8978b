/*
 * Reports how long the process had been running when each awaited widget was first asked to paint.
 * The constructor puts the filter on the application object, so the application must exist by
 * then; events pass through the filter on their way to the widgets, and a matching paint takes its
 * name off the waiting set.
 */
#include "paint_trace.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

// Milliseconds since this process started (its start time in /proc, on the boot clock).
double sinceProcessStartMs() {
    FILE* stat = std::fopen("/proc/self/stat", "r");
    if (!stat) return -1;
    char buffer[1024];
    const size_t length = std::fread(buffer, 1, sizeof buffer - 1, stat);
    std::fclose(stat);
    // The command name may itself hold spaces or parentheses, so counting starts at the last ')'.
    // The loop then takes 20 spaces, and field ends on the one just before field 22.
    buffer[length] = 0;
    // Field 22, counted after the command name's closing parenthesis (field 2).
    const char* field = std::strrchr(buffer, ')');
    if (!field) return -1;
    unsigned long long startTicks = 0;
    for (int i = 2; i < 22 && field; ++i)
        field = std::strchr(field + 1, ' ');
    if (!field || std::sscanf(field + 1, "%llu", &startTicks) != 1) return -1;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (double(now.tv_sec) + now.tv_nsec / 1e9 - double(startTicks) / sysconf(_SC_CLK_TCK)) *
           1000;
}

} // namespace

PaintTrace::PaintTrace(const QStringList& objectNames, QObject* parent)
    : QObject(parent), m_waiting(objectNames.begin(), objectNames.end()) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool PaintTrace::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested first, so other events cannot use up a name; remove() is true just once
    // per name, so repaints print nothing.
    if (event->type() == QEvent::Paint && m_waiting.remove(watched->objectName())) {
        std::fprintf(stderr, "%8.1f %s\n", sinceProcessStartMs(),
                     qPrintable(watched->objectName()));
        std::fflush(stderr);
    }
    // False lets the event go on to its widget.
    return false;
}
