/*
 * Counts the live holds of a control's activations in a shared State. begin() hands out a Hold
 * only while the guard is not busy; extend() adds one without that check. Copies of a Hold share
 * one Token, which raises the count when made and lowers it when the last copy goes, so two copies
 * still count as one.
 */
#include "ui/widgets/activation_guard.h"

#include "platform/logging.h"
#include "ui/widgets/open_dialog.h"

struct ActivationGuard::State {
    QString name;
    int holds = 0;
    bool dialogClosed = false;
};

struct ActivationGuard::Token {
    std::shared_ptr<State> state;
    explicit Token(std::shared_ptr<State> s) : state(std::move(s)) { ++state->holds; }
    ~Token() { --state->holds; }
};

ActivationGuard::ActivationGuard(const QString& name, QWidget* dialog)
    : m_state(std::make_shared<State>()) {
    m_state->name = name;
    // Captures the state, not the guard, so the guard may go first. The flag is never cleared.
    if (dialog) onDialogClosed(dialog, [state = m_state] { state->dialogClosed = true; });
}

ActivationGuard::Hold ActivationGuard::begin() {
    if (busy()) {
        qCDebug(lcUi).noquote() << "ignored a repeated activation of" << m_state->name;
        return {};
    }
    return extend();
}

ActivationGuard::Hold ActivationGuard::extend() {
    Hold hold;
    hold.m_token = std::make_shared<Token>(m_state);
    return hold;
}

bool ActivationGuard::busy() const {
    return m_state->holds > 0 || m_state->dialogClosed;
}

void ActivationGuard::open(const std::function<QWidget*()>& openDialog) {
    if (const Hold hold = begin()) hold.untilClosed(openDialog());
}

void ActivationGuard::Hold::untilClosed(QWidget* content) const {
    if (!content || !m_token) return;
    // Dropped when the dialog closes; without a route stack, or with content gone, at once.
    auto kept = std::make_shared<std::shared_ptr<void>>(m_token);
    // The connection can outlive the close, so the token is reset here instead of waiting for the
    // lambda to be destroyed.
    onDialogClosed(content, [kept] { kept->reset(); });
}
