// Every write of the published operation list (tests/GeneratedOperations/operations.txt), sent by
// the generated client's runtime over the network transport, its connection closed by the backend
// once it had read the request: the call fails, the failure is one the views show (never taken
// for a quiet loss of connectivity), and what they show says the change was sent and may have
// arrived, so the user checks instead of sending it again.
#include "Await.h"

#include "API/Generated/NetworkTransport.h"
#include "API/Generated/OperationRuntime.h"
#include "Core/L10n/UserErrorText.h"
#include "Core/L10n/VorixL10n.h"
#include "Support/NoAnswerError.h"

#include "support/TestBackend.h"

#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <deque>

namespace writeWithoutAnswer {

using namespace Vorix::OpenAPI;

struct ListedWrite
{
    QByteArray id;
    QByteArray method;
    QByteArray pathTemplate; // "{}" for each path part
    int pathParts = 0;
};

// The operations of the list that are not reads.
QList<ListedWrite> listedWrites()
{
    QFile file(QStringLiteral(VORIX_SOURCE_DIR "/tests/GeneratedOperations/operations.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression hole(QStringLiteral("\\{\\w+\\}"));
    QList<ListedWrite> writes;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 5 || fields.at(2) == "GET" || fields.at(2) == "HEAD")
            continue;
        QString path = QString::fromUtf8(fields.at(3));
        const int parts = int(path.count(hole));
        writes.append({ fields.at(1), fields.at(2),
            path.replace(hole, QStringLiteral("{}")).toUtf8(), parts });
    }
    return writes;
}

constexpr ResponseDescriptor answersJson[] = { { 200, ContentKind::json } };

} // namespace writeWithoutAnswer

using namespace writeWithoutAnswer;

TEST(WritesWithoutAnswer, EveryWriteWhoseAnswerIsLostSaysItWasSent)
{
    const QList<ListedWrite> writes = listedWrites();
    ASSERT_GT(writes.size(), 50) << "the operation list was not read";
    VorixTest::TestBackend& backend = VorixTest::TestBackend::shared();
    backend.reset();
    for (const QByteArray method : { "POST", "PUT", "PATCH", "DELETE" })
        backend.routePrefix(method, "/", [](const VorixTest::RecordedRequest&) {
            return VorixTest::BackendReply::lostAnswer();
        });
    const QString sentNoAnswer = VorixL10n::text(VorixL10n::Key::errorNoAnswer);
    // Descriptors hold their texts by pointer: the texts stay for the whole run.
    std::deque<QByteArray> texts;
    for (const ListedWrite& write : writes) {
        SCOPED_TRACE(write.id.toStdString());
        const OperationDescriptor operation { texts.emplace_back(write.id).constData(),
            texts.emplace_back(write.method).constData(),
            texts.emplace_back(write.pathTemplate).constData(), answersJson };
        OperationRuntime runtime(backend.baseUrl(), {}, std::make_shared<NetworkTransport>(), {});
        const qsizetype before = backend.requests().size();
        std::optional<QString> shown;
        bool surfaced = false;
        try {
            GeneratedClientTest::await(runtime.send(
                operation,
                [&](RequestBuilder& request) {
                    for (int part = 0; part < write.pathParts; ++part)
                        request.addPathParameter(QStringLiteral("x%1").arg(part));
                    request.setJsonBody(QJsonObject {});
                },
                [](const ReceivedResponse&) {}));
        } catch (const std::exception& error) {
            surfaced = Vorix::shouldSurfaceError(error);
            shown = UserErrorText::describe(error);
        }
        EXPECT_EQ(backend.requests().size(), before + 1) << "sent once";
        EXPECT_TRUE(surfaced) << "the failure is not shown";
        EXPECT_EQ(shown, sentNoAnswer);
    }
}
