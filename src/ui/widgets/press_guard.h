#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>

class QWidget;

// Keeps a dialog from taking the rest of the input that opened it: the second click of a double
// click on its opener, which lands where the opener was (a press within the platform's
// double-click interval of the last input before the dialog came, on the input's own clock), and
// the repeats and release of a key that was already down when it came.
class PressGuard : public QObject {
public:
    // Starts noting the time of every input, which each guard needs from its dialog's opening on;
    // the route stack calls it when it is made. Later calls do nothing.
    static void trackInput();
    // Guards dialog and everything in it from now on.
    static void attach(QWidget* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PressGuard(QWidget* dialog);
    bool inDialog(QObject* watched) const;

    QPointer<QWidget> m_dialog;
    // The input clock's time when the dialog opened; none before any input.
    qint64 m_openedAt = -1;
    // Buttons whose press was dropped: their release goes too.
    Qt::MouseButtons m_dropped;
    // Keys pressed since the dialog opened; any other key was down before it came.
    QSet<int> m_freshKeys;
};
