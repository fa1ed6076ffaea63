/*
 * Test fixture that runs a chat controller against one process-wide backend, wiped and given the
 * chat routes anew before each test. SetUp builds no controller: a test must call open() first,
 * which creates it, loads it and selects the session, blocking until both are done. The state
 * carried between tests is the shared backend, so teardown wipes it again.
 */
#pragma once

#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Chat/ChatController.h"

#include "support/ChatBackendRoutes.h"
#include "support/TestBackend.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The chat controller over the real clients and the loopback demo backend, one session open.
struct DemoChatBackend : ::testing::Test
{
    void SetUp() override
    {
        backend.reset();
        routes.install(backend);
    }
    void TearDown() override
    {
        // The controller goes before the routes it talks to.
        controller.reset();
        backend.reset();
    }
    void open(const QString& sessionID)
    {
        // The lambda captures nothing, so its coroutine cannot refer to a dead closure.
        const auto token = []() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(QStringLiteral("token"));
        };
        const Vorix::VorixURLSessionAPI raw(backend.baseUrl(), token, token);
        controller
            = std::make_unique<ChatController>(ChatController::backendServices(raw,
                                                   Vorix::VorixAPIClientFactory::makeClient(
                                                       backend.baseUrl(), QStringLiteral("token"))),
                ChatSessionDisplayState::withBackend(), QList<ChatSessionSummary> {}, dir.path());
        QCoro::waitFor(controller->loadAtLaunch());
        QCoro::waitFor(controller->selectSession(sessionID));
    }

    VorixTest::TestBackend& backend = VorixTest::TestBackend::shared();
    VorixTest::ChatBackendRoutes routes { VorixTest::ChatBackendRoutes::Options {
        true, 400, 5, false } };
    QTemporaryDir dir;
    std::unique_ptr<ChatController> controller;
};
