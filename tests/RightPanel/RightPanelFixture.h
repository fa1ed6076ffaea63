/*
 * Connects a real provider to a test backend that the whole process shares, so requests pass
 * through the API clients and can be read back. A test scripts replies with answer(), builds a
 * provider(), awaits one of its tasks, then checks sentBody() or failure().
 */
#pragma once

#include "Core/RightPanel/GeneratedRightPanelDataProvider.h"

#include "API/VorixAPIClientFactory.h"

#include "support/AwaitResult.h"
#include "support/TestBackend.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>

// Right panel tests run the real provider against the shared local test backend.
class RightPanelBackendTest : public ::testing::Test
{
protected:
    // The backend outlives a single test, so each one starts by resetting it.
    void SetUp() override { backend().reset(); }

    static VorixTest::TestBackend& backend() { return VorixTest::TestBackend::shared(); }

    static std::shared_ptr<GeneratedRightPanelDataProvider> provider(bool withRawClient = true)
    {
        const QUrl url = backend().baseUrl();
        std::optional<Vorix::VorixURLSessionAPI> raw;
        if (withRawClient)
            raw.emplace(url, QStringLiteral("tok"));
        return std::make_shared<GeneratedRightPanelDataProvider>(
            Vorix::VorixAPIClientFactory::makeClient(url, QStringLiteral("tok")), raw);
    }

    static void answer(const char* method, const char* path, const char* json, int status = 200)
    {
        backend().route(method, path, VorixTest::BackendReply::json(json, status));
    }

    // The one request sent to `path`, as JSON.
    static QJsonObject sentBody(const char* path)
    {
        const auto requests = backend().requests(path);
        // ASSERT_EQ needs a function returning void, so a wrong count is recorded and the code
        // runs on; the isEmpty() check then keeps last() off an empty list.
        EXPECT_EQ(requests.size(), 1) << path;
        return requests.isEmpty() ? QJsonObject()
                                  : QJsonDocument::fromJson(requests.last().body).object();
    }

    // The error text a failed task ended with.
    template <typename T> static QString failure(QCoro::Task<T> task)
    {
        return VorixTest::describe(VorixTest::awaitResult(wrap(std::move(task))).error);
    }

private:
    // Drops the task's value and returns an int, so awaitResult() sees one type for every T, void
    // included. An exception from the awaited task passes through.
    template <typename T> static QCoro::Task<int> wrap(QCoro::Task<T> task)
    {
        co_await std::move(task);
        co_return 0;
    }
};
