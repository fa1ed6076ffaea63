#pragma once

#include <QString>

// Where the application keeps what belongs to one signed-in account: unsent messages, queued
// follow-ups and drafts, and the session that was open. Everything kept for an account lives
// under a key made of its backend and the backend's owner identifier, so another account (of the
// same backend or another) never sees or sends it, and the same account signing in again finds
// it as it left it. What was kept before accounts had keys belongs to no known account and is
// never read for one.
namespace AccountStorage {

// A name for the account `owner` at the backend `baseURL`: hexadecimal, the same for every
// spelling of the base URL that normalizes alike, safe as a file name.
QString key(const QString& baseURL, const QString& owner);

// "<state folder>/accounts/<key>": the account's own part of the state folder. Nothing is created.
QString folder(const QString& stateFolder, const QString& accountKey);

} // namespace AccountStorage
