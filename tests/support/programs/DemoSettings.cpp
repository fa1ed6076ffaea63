// The settings area of the demo backend: heartbeat monitoring that can be switched on and off,
// the user's preferences with a three-state patch (a key sent as null clears the preference), and
// the providers and models offered. Devices and the spending cap belong to the right panel's area.

#include "DemoArea.h"

#include "support/TestBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <mutex>

using namespace VorixTest;

namespace {

// Replies in this area are JSON objects, and the status is passed just where a request is refused,
// as with the 422 below.
BackendReply json(const QJsonObject& object, int status = 200)
{
    return BackendReply::json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

// One instance is shared by the heartbeat and preference handlers, so a PATCH on either path shows
// in the next GET.
struct SettingsState
{
    // Held by the handlers while they touch the fields below. heartbeat() does not lock, so its
    // caller must already hold this; std::mutex is not recursive, and locking it again there would
    // hang.
    std::mutex mutex;
    bool heartbeatEnabled = true;
    QJsonObject preferences { { "preferred_provider", "anthropic" },
        { "preferred_model", "claude-sonnet-4.5" }, { "default_dispatch_mode", "auto" },
        { "default_conversation_mode", "auto" }, { "preferred_device_id", "demo-workstation" },
        { "pinned_chat_models", QJsonArray { "claude-sonnet-4.5", "gpt-5.4" } } };

    // Built anew on each call from the flag, so the label cannot drift from it: false gives
    // enabled false and "Paused".
    QJsonObject heartbeat() const
    {
        return { { "activation",
                     QJsonObject { { "enabled", heartbeatEnabled }, { "toggle_supported", true },
                         { "label", heartbeatEnabled ? "Watching" : "Paused" } } },
            { "cadence",
                QJsonObject { { "label", "Every 2 hours, 8:00–22:00" }, { "source", "user" },
                    { "user_configurable", true } } } };
    }
};

void install(TestBackend& backend)
{
    // The handlers capture this pointer by value, which keeps the state alive after install
    // returns.
    const auto state = std::make_shared<SettingsState>();

    backend.route("GET", "/api/heartbeat/settings", [state](const RecordedRequest&) {
        const std::lock_guard lock(state->mutex);
        return json(state->heartbeat());
    });
    backend.route("PATCH", "/api/heartbeat/settings", [state](const RecordedRequest& request) {
        // A body that does not parse becomes an empty object, so the request changes nothing and
        // gets the current state back.
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const std::lock_guard lock(state->mutex);
        // The type is tested first because toBool() gives false for a missing or non-boolean
        // value, which would pause the heartbeat by accident.
        if (body.value("enabled").isBool())
            state->heartbeatEnabled = body.value("enabled").toBool();
        return json(state->heartbeat());
    });

    backend.route("GET", "/api/user/preferences", [state](const RecordedRequest&) {
        const std::lock_guard lock(state->mutex);
        return json(state->preferences);
    });
    backend.route("PATCH", "/api/user/preferences", [state](const RecordedRequest& request) {
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        // An unparsable body and an array both end here, before the lock is taken. An empty object
        // passes and leaves the preferences as they are.
        if (!document.isObject())
            return json({ { "detail", "The body must be a JSON object." } }, 422);
        const QJsonObject body = document.object();
        const std::lock_guard lock(state->mutex);
        // Merges key by key: {"preferred_device_id": null, "default_dispatch_mode": "x"} removes
        // the first, overwrites the second and keeps the others.
        for (auto it = body.constBegin(); it != body.constEnd(); ++it) {
            // This key is passed over, so it is neither stored nor removed and the request still
            // succeeds.
            if (it.key() == u"persona_mode")
                continue;
            if (it.value().isNull())
                state->preferences.remove(it.key());
            else
                state->preferences.insert(it.key(), it.value());
        }
        return json(state->preferences);
    });

    // The two lists below never change, so they are built once here as fixed replies and need no
    // lock.
    backend.route("GET", "/api/user/available-providers",
        json({ { "providers",
            QJsonArray { QJsonObject { { "id", "anthropic" }, { "label", "Anthropic" } },
                QJsonObject { { "id", "openai" }, { "label", "OpenAI" } },
                QJsonObject { { "id", "google" }, { "label", "Google" } } } } }));
    backend.route("GET", "/api/user/available-models",
        json({ { "models",
            QJsonArray {
                QJsonObject { { "id", "claude-sonnet-4.5" }, { "label", "Claude Sonnet 4.5" } },
                QJsonObject { { "id", "gpt-5.4" }, { "label", "GPT-5.4" } },
                QJsonObject { { "id", "gpt-4o" }, { "label", "GPT-4o" } },
                QJsonObject { { "id", "gemini-2.5-pro" }, { "label", "Gemini 2.5 Pro" } } } } }));
}

} // namespace

// install has internal linkage, so handing its address to this static object is how the area
// becomes reachable from outside.
static const VorixTest::DemoArea area("settings", &install);
