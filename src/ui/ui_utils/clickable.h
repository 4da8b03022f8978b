#pragma once

#include <QObject>
#include <functional>

// Makes any widget (an image, a text) react to a left click, as a tap target. Every click is an
// activation; an opener that must not run twice drops repeats itself (ActivationGuard).
class Clickable : public QObject {
    Q_OBJECT
public:
    static Clickable* attach(QWidget* widget, std::function<void()> onClick);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Clickable(QWidget* widget, std::function<void()> onClick);
    std::function<void()> m_onClick;
};
