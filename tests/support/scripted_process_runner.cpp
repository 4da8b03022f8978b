#include "scripted_process_runner.h"

#include <qcoro/qcorosignal.h>

class ScriptedProcessRunner::Held : public QObject {
    Q_OBJECT
public:
    ProcessResult result;
Q_SIGNALS:
    void finished();
};

ScriptedProcessRunner::ScriptedProcessRunner(Script script) : m_script(std::move(script)) {}
ScriptedProcessRunner::~ScriptedProcessRunner() {
    // Calls held to the end keep their coroutines until the process ends, as a child process
    // that never exits would.
    static auto* unfinished = new std::vector<std::shared_ptr<Held>>;
    unfinished->insert(unfinished->end(), m_held.begin(), m_held.end());
}

QCoro::Task<ProcessResult> ScriptedProcessRunner::run(QString program, QStringList arguments,
                                                      ProcessOptions options) {
    Call call{program, arguments, options.outputTail, options.environment};
    m_calls.push_back(call);
    std::optional<ProcessResult> answer =
        m_script ? m_script(call) : std::optional<ProcessResult>(ProcessResult{});
    if (answer) co_return *answer;
    auto held = std::make_shared<Held>();
    m_held.push_back(held);
    co_await qCoro(held.get(), &Held::finished);
    co_return held->result;
}

QStringList ScriptedProcessRunner::callTexts() const {
    QStringList texts;
    for (const Call& c : m_calls)
        texts << c.text();
    return texts;
}

bool ScriptedProcessRunner::finishHeld(const ProcessResult& result) {
    if (m_held.empty()) return false;
    auto held = m_held.front();
    m_held.erase(m_held.begin());
    held->result = result;
    Q_EMIT held->finished();
    return true;
}

#include "scripted_process_runner.moc"
