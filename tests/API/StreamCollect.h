#pragma once

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QList>

#include <exception>
#include <functional>

// Everything a stream delivered and how it ended.
template <typename T> struct StreamOutcome
{
    QList<T> events;
    std::exception_ptr error;
};

// Whether the stream ended with an error of type E.
template <typename E> bool endedWith(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
    }
    return false;
}

// Reads a stream to its end on a nested event loop (tests only). `onEvent` sees each event as
// it arrives and may return false to stop reading (the generator is then dropped).
template <typename T>
StreamOutcome<T> collect(
    QCoro::AsyncGenerator<T> stream, std::function<bool(const T&)> onEvent = {})
{
    StreamOutcome<T> outcome;
    QCoro::waitFor([](QCoro::AsyncGenerator<T> generator, StreamOutcome<T>& out,
                       std::function<bool(const T&)> keepGoing) -> QCoro::Task<void> {
        try {
            auto it = co_await generator.begin();
            while (it != generator.end()) {
                out.events.append(*it);
                if (keepGoing && !keepGoing(*it))
                    co_return;
                co_await ++it;
            }
        } catch (...) {
            out.error = std::current_exception();
        }
    }(std::move(stream), outcome, std::move(onEvent)));
    return outcome;
}
