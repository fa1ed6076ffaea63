/*
 * Runs the helper program as a child process and turns its output into a CaptureResponse or an
 * InvocationError. capture() builds the JSON request and hands it to runHelper(), which awaits the
 * process, sorts out failed starts and time-outs, and leaves the rest to decodeHelperOutput().
 * capture() and runHelper() are coroutines, so their errors reach the caller when the task is
 * awaited, not at the call. The helper path settled at construction is the only state an invoker
 * keeps.
 */
#include "PerceptionInvoker.h"

#include "Core/Platform/ProcessRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr int quotedLength = 500;

std::optional<QString> stringAt(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding itself happens in the conversion to QString, so hasError() has to be asked
    // after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The first `count` user-perceived characters, so a quote never ends inside one.
QString firstCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    // A text that runs out before count boundaries is returned whole. With count 2, "abc" stops at
    // position 2 and gives "ab".
    while (taken < count && finder.toNextBoundary() != -1)
        ++taken;
    return taken < count ? text : text.left(finder.position());
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QString toRaw(PerceptionInvoker::Level level)
{
    switch (level) {
    case PerceptionInvoker::Level::auto_:
        return QStringLiteral("auto");
    case PerceptionInvoker::Level::axOnly:
        return QStringLiteral("ax_only");
    case PerceptionInvoker::Level::glance:
        return QStringLiteral("glance");
    case PerceptionInvoker::Level::read:
        return QStringLiteral("read");
    case PerceptionInvoker::Level::pixelPerfect:
        return QStringLiteral("pixel_perfect");
    }
    return QStringLiteral("auto");
}

QString toRaw(PerceptionInvoker::Target target)
{
    switch (target) {
    case PerceptionInvoker::Target::frontmostWindow:
        return QStringLiteral("frontmost_window");
    case PerceptionInvoker::Target::focusedElement:
        return QStringLiteral("focused_element");
    case PerceptionInvoker::Target::screen:
        return QStringLiteral("screen");
    case PerceptionInvoker::Target::region:
        return QStringLiteral("region");
    }
    return QStringLiteral("screen");
}

std::optional<QString> PerceptionInvoker::CaptureResponse::imageDataURL() const
{
    // toObject() gives an empty object when "data" is missing or of another type, so the lookup
    // simply finds nothing.
    return stringAt(raw.value(QStringLiteral("data")).toObject(), QStringLiteral("image"));
}

std::optional<QString> PerceptionInvoker::CaptureResponse::levelUsed() const
{
    return stringAt(raw.value(QStringLiteral("data")).toObject(), QStringLiteral("level_used"));
}

std::optional<QString> PerceptionInvoker::CaptureResponse::appBundleId() const
{
    const QJsonObject context
        = raw.value(QStringLiteral("data")).toObject().value(QStringLiteral("context")).toObject();
    return stringAt(context, QStringLiteral("app_bundle_id"));
}

std::optional<QString> PerceptionInvoker::CaptureResponse::errorCode() const
{
    return stringAt(raw, QStringLiteral("code"));
}

std::optional<QString> PerceptionInvoker::CaptureResponse::errorMessage() const
{
    return stringAt(raw, QStringLiteral("error"));
}

std::optional<ChatComposeAttachment> PerceptionInvoker::CaptureResponse::attachment() const
{
    // An image in a reply with "ok" false is not used; a missing level or application does not
    // prevent an attachment.
    const std::optional<QString> image = imageDataURL();
    if (!ok || !image)
        return std::nullopt;
    return ChatComposeAttachment { QUuid::createUuid(),
        ChatComposeAttachment::Kind::perceptionCapture, *image, levelUsed(), appBundleId() };
}

// The base class is initialised first, so code and message are read before they are moved from.
PerceptionInvoker::InvocationError::InvocationError(QString code, QString message)
    : VorixError(code + QStringLiteral(": ") + message)
    , m_code(std::move(code))
    , m_message(std::move(message))
{
}

// A given path is taken unchecked, and the lookup runs only once, here: a helper installed later
// needs a new invoker.
PerceptionInvoker::PerceptionInvoker(std::optional<QString> helperPath)
    : m_helperPath(helperPath ? std::move(helperPath) : locateHelper())
{
}

std::optional<QString> PerceptionInvoker::locateHelper()
{
    QStringList candidates;
    const QString helperDir = qEnvironmentVariable("VORIX_HELPER_DIR");
    if (!helperDir.isEmpty())
        candidates << QDir(helperDir).filePath(helperExecutableName());
    const QString applicationDir = QCoreApplication::applicationDirPath();
    if (!applicationDir.isEmpty()) {
        candidates << QDir(applicationDir).filePath(helperExecutableName());
        // An application in /opt/vorix/bin yields
        // /opt/vorix/libexec/vorix/vorix-perception-helper, as cleanPath() resolves the "..".
        candidates << QDir::cleanPath(
            applicationDir + QStringLiteral("/../libexec/vorix/") + helperExecutableName());
    }
    for (const QString& candidate : std::as_const(candidates)) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

QCoro::Task<PerceptionInvoker::CaptureResponse> PerceptionInvoker::capture(Level level,
    Target target, std::optional<bool> includeImage, std::optional<bool> includeAXTree,
    double timeoutSeconds) const
{
    if (!m_helperPath) {
        throw InvocationError(QStringLiteral("helper_not_found"),
            QStringLiteral("vorix-perception-helper not found. Reinstall Vorix (the helper is "
                           "installed in libexec/vorix beside the application, or set "
                           "VORIX_HELPER_DIR to its folder)."));
    }
    QJsonObject request { { QStringLiteral("level"), toRaw(level) },
        { QStringLiteral("target"), toRaw(target) } };
    // An absent flag leaves its key out, which differs from sending false.
    if (includeImage)
        request.insert(QStringLiteral("include_image"), *includeImage);
    if (includeAXTree)
        request.insert(QStringLiteral("include_ax_tree"), *includeAXTree);
    // Only plain strings and flags: this always serialises. Everything the run needs is copied
    // before the first suspension, so the invoker itself may be a temporary.
    co_return co_await runHelper(
        *m_helperPath, QJsonDocument(request).toJson(QJsonDocument::Compact), timeoutSeconds);
}

// Takes its strings by value: they live in the coroutine across the suspension, where a reference
// could outlast its target.
QCoro::Task<PerceptionInvoker::CaptureResponse> PerceptionInvoker::runHelper(
    QString path, QByteArray requestData, double timeoutSeconds)
{
    // A non-finite or negative time-out would never fire (or overflow): it counts as none left.
    const double seconds
        = std::isfinite(timeoutSeconds) ? std::clamp(timeoutSeconds, 0.0, 86400.0) : 0.0;
    // Infinity has become 0 by now and 100000 has become 86400, whose 86,400,000 ms fit easily;
    // 2.5 becomes 2500 ms.
    const std::chrono::milliseconds timeout { qint64(std::llround(seconds * 1000)) };
    ProcessOutcome outcome = co_await ProcessRun::run(path, {}, requestData, timeout);
    // Checked first, because without a started process there is no output or exit status to judge.
    if (outcome.startError) {
        throw InvocationError(QStringLiteral("helper_spawn_failed"),
            QStringLiteral("failed to launch helper at %1: %2").arg(path, *outcome.startError));
    }
    // A helper stopped by the time limit did not crash: it was still working, or waiting on
    // something (a busy machine, an application that does not answer).
    if (outcome.timedOut) {
        // Text that is not UTF-8 is dropped, and the message then ends without a quote. The time
        // it names is the limited one, not necessarily the one passed in.
        const QString errorText = strictUtf8(outcome.standardError).value_or(QString());
        throw InvocationError(QStringLiteral("helper_timeout"),
            QStringLiteral("helper did not answer within %1 s and was stopped")
                    .arg(QString::number(seconds))
                + (errorText.isEmpty()
                        ? QString()
                        : QStringLiteral(": ") + firstCharacters(errorText, quotedLength)));
    }
    co_return decodeHelperOutput(outcome.exitStatus, outcome.standardOutput, outcome.standardError);
}

PerceptionInvoker::CaptureResponse PerceptionInvoker::decodeHelperOutput(
    int exitStatus, const QByteArray& standardOutput, const QByteArray& standardError)
{
    // Decided before the output is looked at: a non-zero status is an error even with a valid
    // reply on standard output.
    if (exitStatus != 0) {
        const QString errorText = strictUtf8(standardError).value_or(QString());
        // One arg() call fills both places in a single pass, so a "%1" in the helper's text stays
        // as it is.
        throw InvocationError(QStringLiteral("helper_crashed"),
            QStringLiteral("helper exited with code %1: %2")
                .arg(QString::number(exitStatus), firstCharacters(errorText, quotedLength)));
    }
    const QJsonDocument document = QJsonDocument::fromJson(standardOutput);
    if (document.isObject()) {
        const QJsonObject reply = document.object();
        const QJsonValue ok = reply.value(QStringLiteral("ok"));
        // "ok" has to be a JSON boolean; 1 or "true" counts as malformed. With false the reply is
        // still returned, not thrown.
        if (ok.isBool())
            return CaptureResponse { ok.toBool(), reply };
    }
    // Reached with invalid JSON, an array, empty output or an object without a boolean "ok". Empty
    // output gives an empty quote.
    const QString quoted
        = strictUtf8(standardOutput.left(quotedLength)).value_or(QStringLiteral("<binary>"));
    throw InvocationError(QStringLiteral("helper_malformed_output"),
        QStringLiteral("helper stdout was not a valid response: ") + quoted);
}
