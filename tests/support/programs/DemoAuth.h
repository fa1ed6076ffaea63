#pragma once

class QString;

namespace VorixTest {
class TestBackend;
}

// The authentication endpoints of the demo backend: sign-in, registration, development sign-in
// and its configuration, refresh, the current user and the client-compatibility check.
void addDemoAuthRoutes(VorixTest::TestBackend& backend);

// The token the demo backend gives the user of `email` at sign-in: a session stored with it is
// the demo's session of that user.
QString demoTokenFor(const QString& email);
