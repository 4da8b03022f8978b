/*
 * Turns comma-separated pairs into a lookup from endpoint to mode, giving up on the whole text at
 * the first bad entry. Empty text yields an empty plan, and a later entry for the same endpoint
 * replaces the earlier one.
 */
#include "fault_plan.h"

#include <QStringList>

namespace ombrix::daemon {

std::optional<FaultPlan> FaultPlan::parse(const QString& text, QString* error) {
    static const QHash<QString, Mode> modes{{QStringLiteral("exit"), Mode::Exit},
                                            {QStringLiteral("hang"), Mode::Hang},
                                            {QStringLiteral("garbage"), Mode::Garbage},
                                            {QStringLiteral("bare"), Mode::Bare}};
    FaultPlan plan;
    for (const QString& entry : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.trimmed().split(QLatin1Char(':'));
        // Both "a:exit:x", with three parts, and "a:stop", with an unknown mode, end as None and
        // are refused below.
        const Mode mode = parts.size() == 2 ? modes.value(parts.at(1), Mode::None) : Mode::None;
        const bool atStart = parts.value(0) == QLatin1String("start");
        if (mode == Mode::None || parts.at(0).isEmpty() || (atStart && mode != Mode::Exit)) {
            if (error) *error = QStringLiteral("not a fault (endpoint:mode): ") + entry.trimmed();
            return std::nullopt;
        }
        plan.m_modes.insert(parts.at(0), mode);
    }
    return plan;
}

} // namespace ombrix::daemon
