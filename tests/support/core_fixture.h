#pragma once

#include "fake_scheduler.h"
#include "memory_secure_store.h"
#include "recorders.h"
#include "scripted_process_runner.h"

#include <gtest/gtest.h>

// The daemon's kill as the process runner sees it: this user's installed daemon alone.
QString daemonKillCommand();

// Installs the fakes of every seam and a fresh session state; restores the real seams after.
class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    FakeScheduler scheduler;
    ScriptedProcessRunner processes;
    MemorySecureStore store;
    ToastRecorder toasts;
    NavigatorRecorder navigator;
    UrlOpenerRecorder urls;
    NotificationRecorder notifications;
};
