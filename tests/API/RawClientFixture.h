#pragma once

#include "API/VorixURLSessionAPI.h"

#include "support/AwaitResult.h"
#include "support/TestBackend.h"

#include <gtest/gtest.h>

#include <memory>

// Tokens as the authentication controller would hand them out, with a count of refreshes.
struct TokenScript
{
    std::optional<QString> current;
    std::optional<QString> refreshed;
    int currentCalls = 0;
    int refreshCalls = 0;
};

// Every raw-client test runs against the shared local test backend, reset before each test.
class RawClientTest : public ::testing::Test
{
protected:
    void SetUp() override { backend().reset(); }

    static VorixTest::TestBackend& backend() { return VorixTest::TestBackend::shared(); }

    // A client whose token closures read and count through `tokens`.
    Vorix::VorixURLSessionAPI client(std::shared_ptr<TokenScript> tokens) const
    {
        return Vorix::VorixURLSessionAPI(
            backend().baseUrl(),
            [tokens]() -> QCoro::Task<std::optional<QString>> {
                ++tokens->currentCalls;
                // A copy: QCoro moves from a non-const lvalue given to co_return.
                co_return std::optional<QString>(tokens->current);
            },
            [tokens]() -> QCoro::Task<std::optional<QString>> {
                ++tokens->refreshCalls;
                co_return std::optional<QString>(tokens->refreshed);
            });
    }

    // A type the test backend does not compress on its own, so the bytes written are the bytes
    // sent; and a JSON answer sent under it.
    static inline const QByteArray uncompressed = "application/vnd.test+json";
    static VorixTest::BackendReply uncompressedAnswer(const QByteArray& body)
    {
        VorixTest::BackendReply reply = VorixTest::BackendReply::json(body);
        reply.contentType = uncompressed;
        return reply;
    }

    static std::shared_ptr<TokenScript> tokens(
        std::optional<QString> current, std::optional<QString> refreshed = std::nullopt)
    {
        auto script = std::make_shared<TokenScript>();
        script->current = std::move(current);
        script->refreshed = std::move(refreshed);
        return script;
    }
};
