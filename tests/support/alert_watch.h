#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QWidget;

// What a screen reader speaks of an alert: its accessible name at each moment it appears.
class AlertWatch : public QObject {
public:
    explicit AlertWatch(QWidget* alert);
    const QStringList& spoken() const { return m_spoken; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_alert;
    QStringList m_spoken;
};
