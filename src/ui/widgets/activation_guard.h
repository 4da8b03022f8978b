#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;

// One activation at a time for a control that opens a dialog or starts a request sequence.
// An activation keeps the guard busy through its holds: a coroutine that keeps its Hold to the
// end, a dialog it opened (Hold::untilClosed), a step it scheduled. While one lives, a new
// activation is dropped and logged at debug level; the control's look and state never change.
// Copies are handles on the same guard, so a dialog's callback may keep one.
class ActivationGuard {
public:
    class Hold {
    public:
        Hold() = default;
        explicit operator bool() const { return bool(m_token); }
        // Keeps the activation busy until the dialog holding content leaves the route stack,
        // or content goes. A null content (no dialog opened) keeps nothing.
        void untilClosed(QWidget* content) const;

    private:
        friend class ActivationGuard;
        std::shared_ptr<void> m_token;
    };

    // dialog: for a control of a dialog, its content; once the dialog has closed, the control
    // takes no further activation (a second click must not confirm twice).
    explicit ActivationGuard(const QString& name, QWidget* dialog = nullptr);

    // The hold of a new activation, or an empty one while an earlier activation still holds.
    Hold begin();
    // One more hold on the activation under way, for a step that a dialog's callback goes on with.
    Hold extend();
    bool busy() const;

    // The plain opener: opens a dialog unless busy, and stays busy until it closes.
    void open(const std::function<QWidget*()>& openDialog);

private:
    struct State;
    struct Token;
    std::shared_ptr<State> m_state;
};
