#pragma once

#include "support/TestBackend.h"

namespace VorixBench {

// Small answers for every read of a right panel refresh, so a benchmark can give one list (or a
// few) the size it measures and leave the rest of the panel cheap. Routes served before are
// dropped.
inline void serveSmallPanelAnswers(VorixTest::TestBackend& backend)
{
    backend.reset();
    const auto answer = [&backend](const char* path, const char* json) {
        backend.route("GET", path, VorixTest::BackendReply::json(json));
    };
    answer("/api/agent/working-memory", R"({"items":[]})");
    answer("/api/agent/skills", R"({"skills":[]})");
    answer("/api/devices/tools-summary", R"({"server_tools":[{"name":"web_search"}]})");
    answer("/api/credits/balance", R"({"available":10})");
    answer("/api/credits/spending-cap", "{}");
    answer("/api/credits/config", "{}");
    answer("/api/heartbeat/summary", R"({"status":"quiet"})");
    answer("/api/heartbeat/tasks", R"({"tasks":[]})");
    answer("/api/agent/sessions/count", R"({"count":1})");
    answer("/health", R"({"status":"ok"})");
    answer("/api/cron/jobs", R"({"items":[]})");
    answer("/api/attention/feed", R"({"items":[]})");
}

} // namespace VorixBench
