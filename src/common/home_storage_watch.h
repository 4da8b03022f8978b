#pragma once

#include "platform/home_storage.h"

#include <QObject>
#include <memory>

class ScheduledTimer;

// Tells the user in plain words when the home folder fills up or turns read-only, and when it
// can be written again; looks every periodMs and whenever asked.
class HomeStorageWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int periodMs = 15 * 1000;
    static inline const QString fullText = QStringLiteral(
        "The home folder is full: the operator cannot save its work. Free some space.");
    static inline const QString readOnlyText = QStringLiteral(
        "The home folder is read-only: the operator cannot save its work. Make it writable "
        "again.");
    static inline const QString writableText =
        QStringLiteral("The home folder can be written again.");

    static HomeStorageWatch& instance();
    // The plain words for a state ("" while writable).
    static QString text(HomeStorage::State state);

    // Looks now and every periodMs while owner lives, the first look telling any problem.
    void start(QObject* owner);
    // Looks now; a change is logged, signalled and, with toast, told in a toast once nothing
    // else is on screen (a later look tells it then): a toast never cuts a loading overlay or
    // another toast short. Returns the state.
    HomeStorage::State check(bool toast = true);
    HomeStorage::State state() const { return m_state; }

Q_SIGNALS:
    void changed(HomeStorage::State state);

private:
    HomeStorage::State m_state = HomeStorage::State::Writable;
    bool m_untold = false; // the last change still waits for its toast
    std::shared_ptr<ScheduledTimer> m_timer;
};
