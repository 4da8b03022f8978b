#pragma once

#include <QObject>

#include <functional>

// Start-up work that the first frame does not need. The application's start path holds such
// work until its window's first frame has been painted: the window shows sooner. Elsewhere
// (tests, tools) nothing is held and the work runs at once.
class FirstFrame {
public:
    // Holds work until shown(), or until latestMs have passed should no frame ever come.
    static void holdUntilShown(int latestMs = 1000);
    // The first frame is on the screen: held work runs from the event loop, in the order given.
    static void shown();
    static bool holding();
    // Runs fn now, or once the first frame is up; never once context is gone.
    static void after(QObject* context, std::function<void()> fn);
};
