#pragma once

#include <QObject>
#include <QString>
#include <functional>

// Makes any widget (an image, a text) react to a left click, as a tap target, and to Enter or
// Space while it has the keyboard focus, as a button does; both take the same path. Every
// activation runs onClick; an opener that must not run twice drops repeats itself
// (ActivationGuard). To an assistive client it is a button named name (by default the text
// of a label).
class Clickable : public QObject {
    Q_OBJECT
public:
    static Clickable* attach(QWidget* widget, std::function<void()> onClick,
                             const QString& name = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Clickable(QWidget* widget, std::function<void()> onClick, const QString& name);
    void activate();
    std::function<void()> m_onClick;
};
