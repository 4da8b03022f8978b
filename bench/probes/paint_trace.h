#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QStringList>

// Writes "<ms> <name>" to standard error at the first paint of each named widget, the time
// counted from the process's start: where a long start spent its time.
class PaintTrace : public QObject {
public:
    explicit PaintTrace(const QStringList& objectNames, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSet<QString> m_waiting;
};
