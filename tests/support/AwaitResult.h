#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

namespace VorixTest {

// What a finished task gave: its value, or the exception it ended with.
template <typename T> struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;

    bool failed() const { return error != nullptr; }
    // Rethrows the error as E; returns nothing when the task succeeded or failed otherwise.
    template <typename E> std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

// Runs the task to its end on a nested event loop (tests only). Unlike QCoro::waitFor, a task
// that throws does not hang the loop: the exception is returned in the outcome.
template <typename T> Outcome<T> awaitResult(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    QCoro::waitFor([](QCoro::Task<T> pending, Outcome<T>& out) -> QCoro::Task<void> {
        try {
            out.value = co_await std::move(pending);
        } catch (...) {
            out.error = std::current_exception();
        }
    }(std::move(task), outcome));
    return outcome;
}

// The description of an exception, for assertions.
QString describe(const std::exception_ptr& error);

} // namespace VorixTest
