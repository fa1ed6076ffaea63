// PathSegment::encode on any text: the result is exactly one non-empty path segment (no "/",
// nothing but unreserved characters and percent escapes, never "." or ".." however the network
// stack decodes it) that decodes back to the identifier; "." and ".." are refused.

#include "FuzzSupport.h"

#include "Support/PathSegment.h"
#include "Support/VorixError.h"

#include <QUrl>

namespace {

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
        || c == '.' || c == '_' || c == '~';
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

void checkEncoding(const QString& value)
{
    QByteArray encoded;
    try {
        encoded = Vorix::PathSegment::encode(value);
    } catch (const Vorix::VorixError&) {
        VorixFuzz::check(
            !Vorix::PathSegment::isAllowed(value), "only a refused value throws", value);
        return;
    }
    VorixFuzz::check(Vorix::PathSegment::isAllowed(value), "a refused value never encodes", value);
    VorixFuzz::check(!encoded.isEmpty(), "a segment is never empty", value);
    VorixFuzz::check(!encoded.contains('/'), "a segment never holds a slash", value);
    for (qsizetype at = 0; at < encoded.size(); ++at) {
        const char c = encoded.at(at);
        if (c == '%') {
            VorixFuzz::check(
                at + 2 < encoded.size() && isHex(encoded.at(at + 1)) && isHex(encoded.at(at + 2)),
                "a percent sign starts an escape", value);
            at += 2;
        } else {
            VorixFuzz::check(isUnreserved(c), "only unreserved characters stay as they are", value);
        }
    }
    // The network stack folds "." and ".." even when they are percent-encoded.
    const QByteArray decoded = QByteArray::fromPercentEncoding(encoded);
    VorixFuzz::check(decoded != "." && decoded != "..", "a segment never means . or ..", value);
    VorixFuzz::check(QString::fromUtf8(decoded) == QString::fromUtf8(value.toUtf8()),
        "a segment decodes back to the identifier", value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = VorixFuzz::bytes(data, size);
    checkEncoding(QString::fromUtf8(bytes));
    // UTF-16 units straight from the bytes, lone surrogates included.
    checkEncoding(QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2));
    return 0;
}
