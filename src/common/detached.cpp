/*
 * Wraps a task in a coroutine that awaits it and turns a thrown std::exception into a log warning.
 */
#include "common/detached.h"

#include "platform/logging.h"

#include <exception>

void startDetached(QCoro::Task<> task) {
    // The task is a parameter, not a capture, so the coroutine frame owns it after the lambda
    // object is gone.
    [](QCoro::Task<> work) -> QCoro::Task<> {
        try {
            co_await std::move(work);
        } catch (const std::exception& e) {
            qCWarning(lcSession) << "background work failed:" << e.what();
        }
    }(std::move(task));
}
