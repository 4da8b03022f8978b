#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// One application per user: a second start asks the first to bring its window to the front and
// then ends, touching nothing of the first (its daemon, its installation). The first holds a
// lock and listens on a local socket, both in a folder of the user's own, so other users and
// other sessions with their own runtime folder never see it. Plain sockets on the event loop:
// the start path links nothing but Qt Widgets.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    SingleInstance();
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR when it is a folder of this user's alone, else ~/.cache/ombrix made (or
    // found) as such in the user's own home; "" when neither can be had.
    static QString privateFolder();

    // True when this process is the first of its user (it then listens for later starts),
    // or when no private folder can be had (no guard, rather than no start). False when
    // another one runs; it has been asked to show its window.
    bool claim();

Q_SIGNALS:
    // A later start asked for the window.
    void activated();

private:
    bool listen(const QByteArray& socketPath);
    void accept();
    void answer(int connection);

    int m_lock = -1;
    int m_listener = -1;
    QSocketNotifier* m_notifier = nullptr;
    int m_open = 0;
};
