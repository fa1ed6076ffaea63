/*
 * Blocks a plain test function on a coroutine: the task is wrapped so that it ends normally, and
 * its error is carried out through a pointer.
 */
#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>

// QCoro::waitFor never returns when the task throws; these rethrow the task's exception instead.
namespace GeneratedClientTest {

template <typename T>
QCoro::Task<std::optional<T>> settle(QCoro::Task<T> task, std::exception_ptr* error)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}

// Returns a dummy value so that waitFor gets a result to wait for.
inline QCoro::Task<bool> settleVoid(QCoro::Task<void> task, std::exception_ptr* error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}

template <typename T> T await(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> result = QCoro::waitFor(settle(std::move(task), &error));
    // Must come before the dereference below, because result is empty when an error was caught.
    // The pointer into this frame stays valid as waitFor blocks.
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<void> task)
{
    std::exception_ptr error;
    QCoro::waitFor(settleVoid(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

} // namespace GeneratedClientTest
