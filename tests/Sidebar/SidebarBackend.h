#pragma once

// A chat controller over the loopback test backend with a session list the backend keeps: the
// sidebar and the sheet are driven against real HTTP, and tests read what was sent.

#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ChatSessionDisplayState.h"

#include "API/Generated/RequestSession.h"

#include "support/AwaitResult.h"
#include "support/SessionEnd.h"
#include "support/TestBackend.h"
#include "support/TextPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

struct SidebarBackend
{
    struct Session
    {
        QString id;
        QString title;
        QString type = QStringLiteral("topic");
        QString status = QStringLiteral("active");
        int minutesAgo = 0;
        int rounds = 0;
        QString emoji;
        QString color;
        bool running = false;
    };

    VorixTest::TestBackend& backend = VorixTest::TestBackend::shared();
    QTemporaryDir pending;
    // Every request of this fixture carries its token, and so is one of this session's.
    std::shared_ptr<Vorix::RequestSession> requests = Vorix::RequestSession::begin();
    std::unique_ptr<ChatController> controller;
    // The sessions the backend lists, shared with its routes.
    std::shared_ptr<QList<Session>> listed;
    std::shared_ptr<std::mutex> listLock;

    // `listDeadline`: how long the controller waits for a list page as a whole.
    explicit SidebarBackend(const QList<Session>& sessions, int createDelayMs = 0,
        std::chrono::milliseconds listDeadline = Vorix::RequestDispatch::userWaitDeadline)
    {
        backend.reset();
        auto state = std::make_shared<QList<Session>>(sessions);
        auto lock = std::make_shared<std::mutex>();
        listed = state;
        listLock = lock;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        auto toJson = [now](const Session& s) {
            QJsonObject o { { "id", s.id }, { "title", s.title }, { "type", s.type },
                { "status", s.status },
                { "created_at", now.addDays(-40).toString(Qt::ISODateWithMs) },
                { "updated_at", now.addSecs(-60 * s.minutesAgo).toString(Qt::ISODateWithMs) },
                { "message_count", s.rounds * 2 }, { "round_count", s.rounds } };
            if (!s.emoji.isEmpty())
                o.insert("emoji", s.emoji);
            if (!s.color.isEmpty())
                o.insert("color_label", s.color);
            if (s.running)
                o.insert("running_since", now.addSecs(-30).toString(Qt::ISODateWithMs));
            return o;
        };
        backend.route("GET", "/api/agent/sessions",
            [state, lock, toJson](const VorixTest::RecordedRequest& request) {
                const QUrlQuery query(QString::fromUtf8(request.query));
                const QStringList types
                    = query.queryItemValue("type").split(',', Qt::SkipEmptyParts);
                const QStringList statuses
                    = query.queryItemValue("status").split(',', Qt::SkipEmptyParts);
                QJsonArray rows;
                std::lock_guard guard(*lock);
                for (const Session& s : *state) {
                    if ((types.isEmpty() || types.contains(s.type))
                        && (statuses.isEmpty() || statuses.contains(s.status)))
                        rows.append(toJson(s));
                }
                return VorixTest::BackendReply::json(QJsonDocument(
                    QJsonObject { { "sessions", rows }, { "cursor", QJsonValue() },
                        { "has_more", false } }).toJson());
            });
        backend.route("POST", "/api/agent/sessions",
            [state, lock, toJson, createDelayMs](const VorixTest::RecordedRequest&) {
                Session created { QStringLiteral("created-%1").arg(state->size()), QString() };
                {
                    std::lock_guard guard(*lock);
                    state->prepend(created);
                }
                auto reply
                    = VorixTest::BackendReply::json(QJsonDocument(toJson(created)).toJson(), 201);
                reply.delayMs = createDelayMs;
                return reply;
            });
        auto ok
            = [](const VorixTest::RecordedRequest&) { return VorixTest::BackendReply::json("{}"); };
        backend.routePrefix("PATCH", "/api/agent/sessions/", ok);
        backend.routePrefix("DELETE", "/api/agent/sessions/", ok);
        backend.routePrefix("POST", "/api/agent/sessions/", ok);
        backend.routePrefix("GET", "/api/agent/sessions/", [](const VorixTest::RecordedRequest&) {
            return VorixTest::BackendReply::json(
                R"({"messages":[],"cursor":null,"has_more":false})");
        });

        requests->adopt(QStringLiteral("t"));
        const QUrl url = backend.baseUrl();
        Vorix::VorixURLSessionAPI raw(url, std::optional<QString>(QStringLiteral("t")));
        raw.setDeadline(listDeadline);
        controller = std::make_unique<ChatController>(
            ChatController::backendServices(
                raw, Vorix::VorixAPIClientFactory::makeClient(url, QStringLiteral("t"))),
            ChatSessionDisplayState::withBackend(), QList<ChatSessionSummary> {}, pending.path());
        VorixTest::awaitResult(controller->reloadSessionList(false));
    }
    // A write a test started and did not wait for (a pick as the test ends) must not reach the
    // backend while the next test runs: the requests still running are aborted, the backend's
    // slow or stalled answers are woken, and once it has read every connection to its end, each
    // request sent is in its log, which goes.
    ~SidebarBackend()
    {
        requests->end();
        VorixTest::closeIdleConnections();
        EXPECT_TRUE(QTest::qWaitFor([&] { return backend.connectionsOpenAtClient() == 0; }, 60000))
            << "the client keeps connections to the test backend open";
        backend.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return backend.unfinishedConnections() == 0; }, 60000))
            << "the test backend keeps connections open";
        controller.reset();
        requests->forget();
        backend.reset();
    }

    // What the backend lists from now on (a change made elsewhere).
    void setSessions(const QList<Session>& sessions)
    {
        std::lock_guard guard(*listLock);
        *listed = sessions;
    }

    // The mutations sent so far, as "METHOD path [body]".
    QStringList mutations() const
    {
        QStringList out;
        for (const VorixTest::RecordedRequest& r : backend.requests()) {
            if (r.method == "GET")
                continue;
            QString line = QString::fromUtf8(r.method + ' ' + r.path);
            if (!r.body.isEmpty())
                line += ' '
                    + QString::fromUtf8(
                        QJsonDocument::fromJson(r.body).toJson(QJsonDocument::Compact));
            out.append(line);
        }
        return out;
    }
    // Waits until `count` mutations went out (and a little longer, to see that no more follow).
    QStringList waitForMutations(int count, int settleMs = 150) const
    {
        (void)QTest::qWaitFor([&] { return mutations().size() >= count; }, 60000);
        QTest::qWait(settleMs);
        return mutations();
    }
};
