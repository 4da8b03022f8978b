#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace ombrix::daemon {

// Misbehaviour on purpose, for tests of the application against a daemon that fails:
// OMBRIX_OPERATOR_FAULTS="endpoint:mode,...". The endpoint "start" with "exit" ends the daemon
// before it listens.
class FaultPlan {
public:
    enum class Mode {
        None,
        Exit,    // end the process at once, the request unanswered
        Hang,    // accept the request and never answer it
        Garbage, // HTTP 200 with a body that is not JSON
        Bare,    // "status" false without a "message"
    };

    // The plan, or nothing (with the reason in error) for text that is not one.
    static std::optional<FaultPlan> parse(const QString& text, QString* error);

    Mode at(const QString& endpoint) const { return m_modes.value(endpoint, Mode::None); }
    bool isEmpty() const { return m_modes.isEmpty(); }

private:
    QHash<QString, Mode> m_modes;
};

} // namespace ombrix::daemon
