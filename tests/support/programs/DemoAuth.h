#pragma once

namespace VorixTest {
class TestBackend;
}

// The authentication endpoints of the demo backend: sign-in, registration, development sign-in
// and its configuration, refresh, the current user and the client-compatibility check.
void addDemoAuthRoutes(VorixTest::TestBackend& backend);
