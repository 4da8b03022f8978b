#pragma once

#include "fake_scheduler.h"
#include "memory_secure_store.h"
#include "recorders.h"
#include "scripted_process_runner.h"

#include <QPoint>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class MyApp;
class RouteStack;
class ToastOverlay;

// The real window (route stack and overlay) on fake time, processes and store, with the
// assets of the build tree.
class UiFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the window, which opens the welcome route.
    void openApp();
    RouteStack* routes() const;
    ToastOverlay* overlay() const;
    QWidget* top() const;
    template <typename T> T* find(const QString& objectName) const {
        return top() ? top()->findChild<T*>(objectName) : nullptr;
    }
    // Runs posted events so screens settle.
    static void settle();
    // n left clicks in a row on widget, as a pointer gives them and without a pause: press and
    // release, then the double-click press and a release, then a third press and release.
    static void clickRepeatedly(QWidget* widget, int n);
    // Two left clicks where a pointer gives them: at the window's point `at`, on whatever lies
    // there at each press, gapMs apart on the input clock (a double click under 400 ms).
    // between() runs after the first click, as the application works between the two.
    void pointerDoubleClick(QPoint at, int gapMs, const std::function<void()>& between = {});
    // Writes the settled window to <build>/screenshots/<name>.png (default: the test's name).
    void shoot(const QString& name = {}) const;

    FakeScheduler scheduler;
    ScriptedProcessRunner processes;
    MemorySecureStore store;
    NotificationRecorder notifications;
    std::unique_ptr<MyApp> app;
};
