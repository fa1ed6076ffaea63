/*
 * Builds the JSON text by joining strings, with no JSON document in between.
 */
#include "SessionListAnswer.h"

namespace VorixTest {

QByteArray sessionListAnswer(int count, const QDateTime& newest)
{
    QByteArray body = R"({"cursor":null,"has_more":true,"sessions":[)";
    // Reserves 240 bytes a row up front, to spare repeated reallocation as the body grows.
    body.reserve(qsizetype(count) * 240);
    for (int i = 0; i < count; ++i) {
        const QByteArray at = newest.addSecs(-60 * i).toString(Qt::ISODateWithMs).toLatin1();
        // Row 8, for example, follows a comma and has a message_count of 1 and a round_count of 2.
        body += (i ? "," : "") + QByteArray(R"({"id":"s-)") + QByteArray::number(i)
            + R"(","title":"Session )" + QByteArray::number(i)
            + R"(","type":"topic","status":"active","created_at":")" + at
            + R"(","updated_at":")" + at + R"(","last_active_at":")" + at
            + R"(","message_count":)" + QByteArray::number(i % 7) + R"(,"round_count":)"
            + QByteArray::number(i % 3) + "}";
    }
    return body + "]}";
}

} // namespace VorixTest
