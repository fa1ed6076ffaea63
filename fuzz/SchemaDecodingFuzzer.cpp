// The generated decoders on any body: a handful of wire types with nested lists, maps, dates,
// closed sets, either-of values and free-form members. Decoding either gives a value or throws
// DecodingError (nothing else may escape); a decoded value encodes without error, and the body it
// encodes to decodes to an equal value with an equal hash.
//
// Input: byte 0 picks the type; the rest is the body, expanded (VorixFuzz::expanded, up to 1 MiB)
// so that long lists, maps and nesting cost a few bytes.

#include "FuzzSupport.h"

#include "API/Generated/Schemas.h"

#include <QList>

#include <functional>

namespace {

namespace Schemas = VorixAPI::Components::Schemas;

template <class T> void roundTrip(const QByteArray& body)
{
    T value;
    try {
        value = Schemas::decodeBody<T>(body);
    } catch (const VorixAPI::DecodingError&) {
        return;
    }
    const QString input = QString::fromUtf8(body);
    QByteArray written;
    try {
        written = Schemas::encodeBody(value);
    } catch (const VorixAPI::EncodingError& error) {
        VorixFuzz::fail(
            "a decoded value encodes", input + QStringLiteral("\n") + error.description());
    }
    const QString detail = input + QStringLiteral("\nwritten: ") + QString::fromUtf8(written);
    T again;
    try {
        again = Schemas::decodeBody<T>(written);
    } catch (const VorixAPI::DecodingError& error) {
        VorixFuzz::fail(
            "an encoded value decodes", detail + QStringLiteral("\n") + error.description());
    }
    VorixFuzz::check(again == value, "an encoded value decodes to an equal value", detail);
    VorixFuzz::check(qHash(again) == qHash(value), "equal values hash alike", detail);
}

const QList<std::function<void(const QByteArray&)>>& readers()
{
    static const QList<std::function<void(const QByteArray&)>> all {
        roundTrip<Schemas::ChatMessageResponse>,
        roundTrip<Schemas::ChatMessagesListResponse>,
        roundTrip<Schemas::ChatSessionResponse>,
        roundTrip<Schemas::WmListResponse>,
        roundTrip<Schemas::CronJobListResponse>,
        roundTrip<Schemas::HTTPValidationError>,
        roundTrip<Schemas::DeviceGrants>,
        roundTrip<Schemas::RoutingExportResponse>,
        roundTrip<Schemas::ClassificationStatsResponse>,
        roundTrip<Schemas::AgentMessageResponse>,
        roundTrip<QList<Schemas::ChatMessageResponse>>,
    };
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto& all = readers();
    all.at(data[0] % all.size())(VorixFuzz::expanded(data + 1, size - 1, qsizetype(1) << 20));
    return 0;
}
