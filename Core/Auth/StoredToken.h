#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the secret store keeps of a session: the access token together with the backend that
// issued it and the account it was issued to. A token is only ever sent to the backend kept with
// it; a stored token that does not say which backend issued it (an item written before tokens
// were kept with their backend, or one damaged) is not used at all: sending it anywhere could hand
// it to a server that never issued it.
struct StoredToken
{
    QString token;
    // The base URL of the backend that issued the token, as it was used for the sign-in.
    QString baseURL;
    // The backend's owner identifier of the account.
    QString owner;

    bool operator==(const StoredToken&) const = default;

    // The text the secret store item holds: one JSON object with "baseURL", "owner" and "token".
    QString encoded() const;
    // The stored session in `text`, or nothing when the text does not name a usable backend, an
    // account and a token (a bare token of an older item among them).
    static std::optional<StoredToken> decode(const QString& text);
};
