#pragma once

#include <QString>

#include <exception>

namespace Vorix {

// Root of every failure the application throws. Each error has a plain description (for logs and
// prefixes), a text meant for the user, and whether it is worth showing at all.
class VorixError : public std::exception
{
public:
    explicit VorixError(QString description);
    ~VorixError() override;

    // The plain, technical description.
    const QString &description() const { return m_description; }
    // The text shown to the user. Defaults to the plain description.
    virtual QString userFacingDescription() const;
    // False for errors the user should not see (cancellation, lost connectivity).
    virtual bool shouldSurfaceToUser() const { return true; }
    // The plain description with the error's kind, for errors that have kinds. Defaults to the
    // plain description.
    virtual QString kindAndDescription() const;

    const char *what() const noexcept override;

protected:
    // `kind("payload")`, the way an error with kinds names itself.
    static QString kindAndPayload(const QString &kind, const QString &payload);

private:
    QString m_description;
    mutable QByteArray m_what;
};

// A job was cancelled on purpose. Never shown to the user.
class CancelledError : public VorixError
{
public:
    CancelledError();
    bool shouldSurfaceToUser() const override { return false; }
};

// A transport-level failure: the request never produced an HTTP answer. A time-out is one of
// these; our own deliberate abort is a CancelledError instead.
class NetworkError : public VorixError
{
public:
    enum class Code {
        cannotConnectToHost,
        cannotFindHost,
        networkConnectionLost,
        notConnectedToInternet,
        timedOut,
        secureConnectionFailed,
        dnsLookupFailed,
        resourceUnavailable,
        badURL,
        other,
    };

    NetworkError(Code code, QString description);

    Code code() const { return m_code; }
    // True for the codes that mean "no connectivity" rather than a fault worth reporting.
    bool isConnectivity() const;
    bool shouldSurfaceToUser() const override { return !isConnectivity(); }

private:
    Code m_code;
};

// The text shown to the user for any exception (a VorixError's user-facing text, else what()).
QString userFacingErrorMessage(const std::exception &error);
// Whether a failure should be shown at all: not for cancellation or lost connectivity.
bool shouldSurfaceError(const std::exception &error);
// The text a controller keeps for a failure, as its error banner shows it: a Vorix error's
// kindAndDescription (`unexpectedAuthResponse("HTTP 500 ...")`), else what() says; "unknown error"
// for something thrown that is no exception.
QString plainDescription(const std::exception_ptr &error);

} // namespace Vorix
