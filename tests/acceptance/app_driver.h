#pragma once

#include "fake_scheduler.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class MyApp;
class QWidget;
class ToastTee;

// The application as a user meets it: the real window, child processes, Secret Service store,
// key-protection plug-in (loaded from its library) and network, with only the clock virtual,
// so every period and fixed delay passes with one advance. Runs in the test's own process, or
// in a process of its own behind acceptance_app (see child_app.h).
class AppDriver {
public:
    struct Options {
        // The plug-in library; the build's libkorrin.so unless a test wants it missing.
        QString pluginPath;
        // An asset folder other than the build's.
        QString assetFolder;
    };

    explicit AppDriver(Options options);
    ~AppDriver();

    // A new start: fresh session state, bridge client and window, as a new process has them.
    void start();
    // The window closes and, as at the end of the application, the daemon it started ends.
    void quit();
    bool isRunning() const { return m_app != nullptr; }

    // The start-up walk as the user waits through it: the welcome delay on virtual time, the
    // set-up scripts in real time (true once the set-up screen has moved on or failed), and
    // OpenHome's two delays with the daemon coming up in real time between them (true once
    // its loading toast has gone).
    bool leaveWelcome();
    bool finishSetUp();
    bool throughOpenHome();

    // What shows: route names bottom to top, and the toast on top of them.
    QStringList routes() const;
    QString topRoute() const;
    QString toastKind() const;
    QString toastText() const;
    // Every toast since start() as "kind:text", dismissals left out.
    const QStringList& toasts() const;
    // Every route that was on top since start(), in order, without repeats in a row.
    const QStringList& visited() const { return m_visited; }
    // The text of the first visible widget of that name (label, button, field), or a null text.
    QString text(const QString& objectName) const;
    bool isShown(const QString& objectName) const;
    // The session state as a snapshot; secrets left out.
    QJsonObject session() const;
    // All of the above, as the child process reports it.
    QJsonObject state() const;

    // Acting as the user: false when nothing of that name shows.
    bool tap(const QString& objectName);
    bool type(const QString& objectName, const QString& text);
    bool paste(const QString& objectName); // Ctrl+V on a widget given the focus by a click
    void advance(qint64 ms);
    // The event loop runs (real time passes) until the condition holds or the time is up.
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 15000);
    void settle(int ms = 0);
    // The window to build/screenshots/<name>.png, once a dismissed toast has faded.
    void shoot(const QString& name);

    QWidget* find(const QString& objectName) const;
    MyApp* window() const { return m_app.get(); }
    FakeScheduler& scheduler() { return m_scheduler; }

private:
    Options m_options;
    FakeScheduler m_scheduler;
    std::unique_ptr<ToastTee> m_toasts;
    std::unique_ptr<MyApp> m_app;
    QStringList m_visited;
};
