#pragma once

#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

// Runs the event loop until the task is done and hands back its value, rethrowing what it
// threw. (QCoro's own waitFor never returns when the awaited task throws.)
template <typename T> T awaitTask(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    auto guarded = [](QCoro::Task<T> inner,
                      std::exception_ptr& caught) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(inner);
        } catch (...) {
            caught = std::current_exception();
        }
        co_return std::nullopt;
    };
    std::optional<T> value = QCoro::waitFor(guarded(std::move(task), error));
    if (error) std::rethrow_exception(error);
    return std::move(*value);
}

inline void awaitTask(QCoro::Task<void>&& task) {
    std::exception_ptr error;
    auto guarded = [](QCoro::Task<void> inner, std::exception_ptr& caught) -> QCoro::Task<bool> {
        try {
            co_await std::move(inner);
        } catch (...) {
            caught = std::current_exception();
        }
        co_return true;
    };
    QCoro::waitFor(guarded(std::move(task), error));
    if (error) std::rethrow_exception(error);
}
