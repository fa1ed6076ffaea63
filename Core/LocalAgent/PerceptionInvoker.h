#pragma once

#include "Core/LocalAgent/ChatComposeAttachment.h"
#include "Support/VorixError.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

// Runs the perception helper program for one capture: finds `vorix-perception-helper`, starts a
// new process per capture with the JSON request on its standard input, bounds the run with a
// time-out, and returns the helper's reply or throws an InvocationError. Runs on the calling
// thread's event loop without blocking it; nothing is shared between captures.
class PerceptionInvoker
{
public:
    enum class Level { auto_, axOnly, glance, read, pixelPerfect };
    enum class Target { frontmostWindow, focusedElement, screen, region };

    // The helper's reply. A reply with "ok" false is an answer, not a failure: the caller shows
    // its message.
    struct CaptureResponse
    {
        bool ok = false;
        QJsonObject raw;

        // Each is absent when the member is missing or not a string.
        std::optional<QString> imageDataURL() const; // "data"."image"
        std::optional<QString> levelUsed() const; // "data"."level_used"
        std::optional<QString> appBundleId() const; // "data"."context"."app_bundle_id"
        std::optional<QString> errorCode() const; // "code"
        std::optional<QString> errorMessage() const; // "error"

        // The composer attachment for a successful capture with an image (a new identity, the
        // kind perceptionCapture, the level used and the captured application), else none.
        std::optional<ChatComposeAttachment> attachment() const;

        bool operator==(const CaptureResponse&) const = default;
    };

    // Codes: "helper_not_found", "request_serialize_failed", "helper_spawn_failed",
    // "helper_timeout" (still running when the time-out passed, and stopped), "helper_crashed"
    // (ended with a status other than 0 by itself or by a signal), "helper_malformed_output".
    class InvocationError : public Vorix::VorixError
    {
    public:
        InvocationError(QString code, QString message);
        const QString& code() const { return m_code; }
        const QString& message() const { return m_message; }

    private:
        QString m_code;
        QString m_message;
    };

    // Without a path the helper is looked up (locateHelper).
    explicit PerceptionInvoker(std::optional<QString> helperPath = std::nullopt);

    const std::optional<QString>& helperPath() const { return m_helperPath; }

    // The first executable of: $VORIX_HELPER_DIR/vorix-perception-helper, the one beside the
    // application, <application folder>/../libexec/vorix/vorix-perception-helper.
    static std::optional<QString> locateHelper();

    // The request is {"level","target"} plus the include flags only when given. A helper still
    // running when `timeoutSeconds` pass is terminated (and killed if it ignores that), and the
    // capture fails with "helper_timeout".
    QCoro::Task<CaptureResponse> capture(Level level, Target target,
        std::optional<bool> includeImage, std::optional<bool> includeAXTree,
        double timeoutSeconds) const;

    // Runs the helper at `path` with `requestData` on its standard input and decodes the reply.
    static QCoro::Task<CaptureResponse> runHelper(
        QString path, QByteArray requestData, double timeoutSeconds);

    // Reads a finished helper's output: the reply, or the error for its exit status or output.
    static CaptureResponse decodeHelperOutput(
        int exitStatus, const QByteArray& standardOutput, const QByteArray& standardError);

    static QString helperExecutableName() { return QStringLiteral("vorix-perception-helper"); }

private:
    std::optional<QString> m_helperPath;
};

QString toRaw(PerceptionInvoker::Level level);
QString toRaw(PerceptionInvoker::Target target);
