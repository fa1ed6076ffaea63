/*
 * Builds a chat controller over one scripted backend, so a test can set the backend's answers,
 * drive the controller and read back what its stores hold. The same backend object stands behind
 * the services handed over, so its records cover the whole run. Call make() before active(),
 * bodies() or selected(), which need a controller.
 */
#pragma once

#include "Core/Chat/ChatController.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/PendingMessageStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/TranscriptStore.h"
#include "Core/Chat/TranscriptStoreRegistry.h"

#include "FakeChatBackend.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A controller over the fake backend with its own pending folder.
struct ChatControllerFixture
{
    QTemporaryDir dir;
    std::shared_ptr<ChatFake::Backend> backend = std::make_shared<ChatFake::Backend>();
    // Declared last, so it is destroyed first, while the folder it was given still exists.
    std::unique_ptr<ChatController> controller;

    ChatController& make(bool streaming = true, bool agent = true)
    {
        ChatController::Services services;
        services.sessionsAPI = backend;
        services.liveEventsAPI = backend;
        if (streaming)
            services.streamAPI = backend;
        if (agent)
            services.agentAPI = backend;
        controller = std::make_unique<ChatController>(services,
            ChatSessionDisplayState::withBackend(), QList<ChatSessionSummary> {}, dir.path());
        controller->setTimings({ 50, 20, 200 });
        return *controller;
    }

    // Spins an event loop until the task ends, so timers and other tasks move on meanwhile.
    static void run(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }
    template <typename T> static T run(QCoro::Task<T> task)
    {
        return QCoro::waitFor(std::move(task));
    }

    TranscriptStore& active() { return *controller->activeTranscript(); }
    QStringList bodies() const
    {
        QStringList result;
        for (const ChatMessageDisplay& m : controller->activeTranscript()->messages())
            result.append(m.body);
        return result;
    }
    std::optional<QString> selected() const
    {
        return controller->sessionListStore()->selectedSessionID();
    }
};

inline QDateTime at(int minute, int second = 0)
{
    // QTime does not carry over, so both values must stay below 60.
    return QDateTime(QDate(2026, 1, 5), QTime(9, minute, second), Qt::UTC);
}
