// The chat area of the demo backend: sessions with history, their changes, live session events
// and streamed replies.
#include "DemoArea.h"

#include "support/ChatBackendRoutes.h"
#include "support/TestBackend.h"

namespace {

void install(VorixTest::TestBackend& backend)
{
    static VorixTest::ChatBackendRoutes routes;
    routes.install(backend);
}

} // namespace

static const VorixTest::DemoArea area("chat", &install);
