/*
 * Lets synchronous test code wait for a coroutine. A wrapper coroutine stores the awaited value or
 * exception in locals of the waiting function, sets a flag and quits the nested loop. Those locals
 * are held by reference, so they must outlive the wrapper.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>

// Runs a task to its end in a nested event loop and rethrows what it threw.
// (QCoro::waitFor never returns when the awaited task throws.)
namespace test_detail {

template <typename T>
QCoro::Task<void> runTask(QCoro::Task<T> task, QEventLoop& loop, bool& done,
                          std::optional<T>& value, std::exception_ptr& error) {
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<void> runTask(QCoro::Task<void> task, QEventLoop& loop, bool& done,
                                 std::exception_ptr& error) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace test_detail

template <typename T> T waitForTask(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto runner = test_detail::runTask(std::move(task), loop, done, error);
        // A QCoro task runs at once up to its first suspension, so it may already be finished
        // here. A quit() sent before exec() has no effect, and exec() would then wait forever.
        if (!done) loop.exec();
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<T> value;
        auto runner = test_detail::runTask<T>(std::move(task), loop, done, value, error);
        if (!done) loop.exec();
        if (error) std::rethrow_exception(error);
        // With no error stored, emplace() has succeeded, so the optional holds a value.
        return std::move(*value);
    }
}
