// The chat area of the demo backend: sessions with history, their changes, live session events
// and streamed replies.
#include "DemoArea.h"
#include "DemoChat.h"

#include "support/ChatBackendRoutes.h"
#include "support/TestBackend.h"

namespace {

int mainHistory = 0;

void install(VorixTest::TestBackend& backend)
{
    VorixTest::ChatBackendRoutes::Options options;
    options.mainHistory = mainHistory;
    static VorixTest::ChatBackendRoutes routes(options);
    routes.install(backend);
}

} // namespace

void VorixTest::setDemoMainHistory(int messages) { mainHistory = messages; }

static const VorixTest::DemoArea area("chat", &install);
