#pragma once

#include "platform/process_runner.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Answers child-process calls from a script instead of running anything. The script may
// return a result at once, throw ProcessStartError, or return nullopt to hold the call
// until the test finishes it (a run script that lives on).
class ScriptedProcessRunner : public ProcessRunner {
public:
    struct Call {
        QString program;
        QStringList arguments;
        qsizetype outputTail = 0;
        QMap<QString, QString> environment;
        QString text() const { return (QStringList{program} + arguments).join(QLatin1Char(' ')); }
    };
    using Script = std::function<std::optional<ProcessResult>(const Call&)>;

    explicit ScriptedProcessRunner(Script script = {});
    ~ScriptedProcessRunner() override;

    using ProcessRunner::run;
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
                                   ProcessOptions options) override;

    void setScript(Script script) { m_script = std::move(script); }
    const std::vector<Call>& calls() const { return m_calls; }
    QStringList callTexts() const;
    // Completes the oldest held call.
    bool finishHeld(const ProcessResult& result);
    int heldCount() const { return int(m_held.size()); }

private:
    class Held;
    Script m_script;
    std::vector<Call> m_calls;
    std::vector<std::shared_ptr<Held>> m_held;
};
